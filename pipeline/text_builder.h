// A bounded text builder: what the report and the programs' messages are
// written with, into buffers of a fixed size, so that no text can run past
// its buffer and no formatted length is taken on trust.

#ifndef SCREEN_ENCODER_PIPELINE_TEXT_BUILDER_H
#define SCREEN_ENCODER_PIPELINE_TEXT_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pipeline {

// Appends text and numbers to a buffer and never writes past its end: what
// does not fit is dropped, and cut() says so.
class text_builder {
 public:
  explicit text_builder(std::span<char> buffer) : buffer_(buffer) {}

  text_builder& add(std::string_view text);
  text_builder& add(std::int64_t number);
  // The shortest decimal that reads back as the same double.
  text_builder& add_shortest(double number);
  // `text` padded with spaces to `width`, on the left when `right`.
  text_builder& add_padded(std::string_view text, std::size_t width, bool right);
  text_builder& add_padded(std::int64_t number, std::size_t width);  // right-aligned

  std::span<const char> text() const { return buffer_.first(size_); }
  bool cut() const { return cut_; }

 private:
  text_builder& add_spaces(std::size_t count);

  std::span<char> buffer_;
  std::size_t size_ = 0;
  bool cut_ = false;
};

}  // namespace pipeline

#endif  // SCREEN_ENCODER_PIPELINE_TEXT_BUILDER_H

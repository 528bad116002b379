// A bounded text builder: what the report, the advice and the programs'
// messages are written with, into buffers of a fixed size, so that no text
// can run past its buffer and no formatted length is taken on trust; and
// the one writer of their JSON. It lives with the pipeline, the lowest
// room that writes text, so that the advice and the programs above share
// it.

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

  // `text` as a JSON string, quoted: a quote, a backslash and a control
  // character escaped, and each byte that is no part of a UTF-8 character
  // written as \u00XX, the character of its value, so that any bytes give
  // valid JSON.
  text_builder& add_json_string(std::string_view text);
  // The escape \u00XX of byte `c`, which JSON and the programs' texts
  // write for a byte they cannot show.
  text_builder& add_byte_escape(unsigned char c);

  std::span<const char> text() const { return buffer_.first(size_); }
  bool cut() const { return cut_; }

 private:
  text_builder& add_spaces(std::size_t count);

  std::span<char> buffer_;
  std::size_t size_ = 0;
  bool cut_ = false;
};

// The members of one JSON object on one line, {"a": 1, "b": true}, added
// in turn to `json`; close() ends it.
struct json_object {
  text_builder& json;
  bool first = true;

  json_object& field(std::string_view key, std::int64_t value) {
    key_of(key).add(value);
    return *this;
  }
  json_object& flag(std::string_view key, bool value) {
    key_of(key).add(value ? "true" : "false");
    return *this;
  }
  json_object& text(std::string_view key, std::string_view value) {
    key_of(key).add_json_string(value);
    return *this;
  }
  // Ends the object, and the line, with a comma unless it is the `last`.
  void close(bool last) { json.add(last ? "}\n" : "},\n"); }

 private:
  text_builder& key_of(std::string_view key) {
    json.add(first ? "{" : ", ").add_json_string(key).add(": ");
    first = false;
    return json;
  }
};

}  // namespace pipeline

#endif  // SCREEN_ENCODER_PIPELINE_TEXT_BUILDER_H

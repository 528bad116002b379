// The bounded text builder (text_builder.h).

#include "text_builder.h"

#include <algorithm>
#include <charconv>

namespace pipeline {

// The other methods all write through here, so this alone keeps size_ within the buffer: with 3
// bytes of room, "abcde" adds "abc" and sets cut_.
text_builder& text_builder::add(std::string_view text) {
  const std::size_t room = buffer_.size() - size_;
  const std::size_t length = std::min(room, text.size());
  std::copy_n(text.data(), length, buffer_.data() + size_);
  size_ += length;
  // Once set, cut_ stays set; without the "or", adding an empty text after a cut would clear it.
  cut_ = cut_ || length < text.size();
  return *this;
}

text_builder& text_builder::add(std::int64_t number) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot fail here.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

text_builder& text_builder::add_shortest(double number) {
  // The shortest form of a double needs at most 24 characters.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

text_builder& text_builder::add_spaces(std::size_t count) {
  constexpr std::string_view SPACES = "                                ";
  for (std::size_t left = count; left > 0;) {
    const std::size_t part = std::min(left, SPACES.size());
    add(SPACES.substr(0, part));
    left -= part;
  }
  return *this;
}

text_builder& text_builder::add_padded(std::string_view text, std::size_t width, bool right) {
  // Comparing first keeps the unsigned subtraction from wrapping; text wider than `width` goes in
  // whole, unpadded.
  const std::size_t pad = width > text.size() ? width - text.size() : 0;
  if (right) {
    add_spaces(pad);
  }
  add(text);
  if (!right) {
    add_spaces(pad);
  }
  return *this;
}

text_builder& text_builder::add_padded(std::int64_t number, std::size_t width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  // 42 at width 5 gives three spaces, then "42".
  return add_padded(std::string_view(digits, static_cast<std::size_t>(end - digits)), width, true);
}

}  // namespace pipeline

// The bounded text builder (text_builder.h).

#include "text_builder.h"

#include <algorithm>
#include <charconv>

namespace pipeline {

// Funnels text, numbers, padding and JSON escapes into this one overload, which alone writes to
// the buffer and advances size_. It copies what fits and sets cut_ when something is left over;
// the buffer is then full, so later pieces add nothing. The content is therefore a prefix of the
// whole text, which may end inside a number or an escape.
text_builder& text_builder::add(std::string_view text) {
  const std::size_t room = buffer_.size() - size_;
  const std::size_t length = std::min(room, text.size());
  std::copy_n(text.data(), length, buffer_.data() + size_);
  size_ += length;
  cut_ = cut_ || length < text.size();
  return *this;
}

text_builder& text_builder::add(std::int64_t number) {
  // The longest 64-bit number takes 20 characters with its sign. to_chars writes no terminator, so
  // the length comes from the end pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

text_builder& text_builder::add_shortest(double number) {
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
  // The test keeps the unsigned subtraction from wrapping. Text wider than width is written whole
  // and pushes what follows to the right; width counts bytes, not characters.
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
  return add_padded(std::string_view(digits, static_cast<std::size_t>(end - digits)), width, true);
}

namespace {

// The length of the UTF-8 sequence that starts `text`: 1 to 4, or 0 where
// the bytes are no whole, shortest form of a character.
std::size_t utf8_length(std::string_view text) {
  // The first byte is read unchecked, so text must not be empty, which the loop in add_json_string
  // ensures.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  // Bytes 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong forms,
  // and those from 0xf5 would pass U+10FFFF, so none of them starts a character.
  const std::size_t length = first < 0x80                     ? 1
                             : first >= 0xc2 && first <= 0xdf ? 2
                             : first >= 0xe0 && first <= 0xef ? 3
                             : first >= 0xf0 && first <= 0xf4 ? 4
                                                              : 0;
  if (length == 0 || length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  // No overlong form, no surrogate, nothing past U+10FFFF.
  const unsigned char second = length > 1 ? byte(1) : 0;
  if ((first == 0xe0 && second < 0xa0) || (first == 0xed && second >= 0xa0) ||
      (first == 0xf0 && second < 0x90) || (first == 0xf4 && second >= 0x90)) {
    return 0;
  }
  return length;
}

}  // namespace

text_builder& text_builder::add_byte_escape(unsigned char c) {
  constexpr char HEX[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
  return add({escape, sizeof escape});
}

text_builder& text_builder::add_json_string(std::string_view text) {
  add("\"");
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8_length(text);
    // Tested first, since both are also valid one-byte characters and would otherwise be copied
    // unescaped.
    if (c == '"' || c == '\\') {
      add("\\").add(text.substr(0, 1));
    } else if (c < 0x20 || length == 0) {
      add_byte_escape(c);
    } else {
      add(text.substr(0, length));
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return add("\"");
}

}  // namespace pipeline

// Fuzz target: the decoder's judgement and its messages. Any bytes are a
// colour plane, a character plane and an "rle3": two bytes, little-endian,
// say how many of the rest are colours, two more how many of what follows
// are characters, and the rest is "rle3".
//
// The verdict must be "match" exactly when "rle3" is what the encoder
// writes for the planes, and "malformed" exactly when it does not decode
// into a screen's worth of bits. Every message must be one line, ended
// within its buffer, and say something whenever the verdict is not a
// match; and every number it gives after "byte", "bytes", "cell", "row",
// "column", "bit" or "pass" must name something that exists, the row and
// column after a cell being that cell's. The checker keys on those words
// only, so that a rewording of the messages keeps it.
//
// "rle3" is handed over in a buffer of its own size, so that reading past
// it is an error the address sanitizer sees.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "pipeline.h"

namespace {

pipeline::encoded_screen encoded;
scan::bit_stream decoded;
pipeline::verification verified;

void check(bool ok, const char* what, const char* message = "") {
  if (!ok) {
    std::fprintf(stderr, "verify_fuzz: %s: \"%s\"\n", what, message);
    std::abort();
  }
}

// The bounds that the numbers of a message must keep to.
struct limits {
  std::size_t rle3_size;  // "byte N" and "bytes A to B" name bytes of rle3
  std::size_t bit_count;  // "bit N" names a bit of the decoded stream
};

bool word_at(std::string_view text, std::size_t at, std::string_view word) {
  if (text.substr(at, word.size()) != word) {
    return false;
  }
  // A whole word: "bit" is not the end of "orbit", nor "bits" a "bit".
  const bool starts = at == 0 || std::isalpha(static_cast<unsigned char>(text[at - 1])) == 0;
  const std::size_t after = at + word.size();
  return starts && after < text.size() && text[after] == ' ';
}

// The number at `at`, if digits start there; `at` moves past it.
bool number_at(std::string_view text, std::size_t& at, unsigned long long& value) {
  if (at >= text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0) {
    return false;
  }
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
    value = value * 10 + static_cast<unsigned long long>(text[at] - '0');
    check(value < (1ull << 40), "a number too big for anything a screen has", text.data());
    ++at;
  }
  return true;
}

void check_message(const char* buffer, std::size_t buffer_size, const limits& bounds) {
  const void* end = std::memchr(buffer, '\0', buffer_size);
  check(end != nullptr, "a message not ended within its buffer");
  const std::string_view text(buffer, static_cast<const char*>(end) - buffer);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte != 0x7F, "a line end or control character in a message", buffer);
  }

  struct keyed {
    std::string_view word;
    unsigned long long most;  // the largest number that names something
  };
  const unsigned long long last_byte = bounds.rle3_size - 1;  // wraps when empty: see below
  const keyed keys[] = {
      {"bytes", last_byte},
      {"byte", last_byte},
      {"cell", scan::CELL_COUNT - 1},
      {"row", scan::ROW_COUNT - 1},
      {"column", scan::COLUMN_COUNT - 1},
      {"bit", bounds.bit_count - 1},
      {"pass", scan::COLOR_PASS_COUNT + 1},  // the character pass is the last
  };
  // A message cut short by its buffer may end in part of a number, which
  // is then smaller than the whole but need not agree with the rest.
  const bool cut = text.size() + 1 == buffer_size;
  // The cell named last: the row and column after it must be its own.
  bool after_cell = false;
  unsigned long long cell = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const keyed& key : keys) {
      if (!word_at(text, at, key.word)) {
        continue;
      }
      std::size_t next = at + key.word.size() + 1;
      unsigned long long value = 0;
      if (!number_at(text, next, value)) {
        break;
      }
      const bool whole = !cut || next < text.size();
      if (key.word == "cell") {
        after_cell = whole;
        cell = value;
      } else if (key.word == "row" && after_cell && whole) {
        check(value == cell / scan::COLUMN_COUNT, "a row that is not its cell's", buffer);
      } else if (key.word == "column" && after_cell && whole) {
        check(value == cell % scan::COLUMN_COUNT, "a column that is not its cell's", buffer);
      }
      const bool none = key.word.starts_with("byte") ? bounds.rle3_size == 0
                        : key.word == "bit"          ? bounds.bit_count == 0
                                                     : false;
      check(!none && value <= key.most, "a message names what does not exist", buffer);
      if (key.word == "pass") {
        check(value >= 1, "a message names a pass that does not exist", buffer);
      }
      // "bytes A to B": B names a byte too.
      if (key.word == "bytes" && text.substr(next, 4) == " to ") {
        next += 4;
        unsigned long long to = 0;
        if (number_at(text, next, to)) {
          check(to <= key.most, "a message names bytes that do not exist", buffer);
        }
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without the four bytes of sizes, both planes are empty.
  const std::size_t header = size < 4 ? size : 4;
  const std::size_t rest = size - header;
  const std::size_t color_size =
      header == 4 ? (data[0] | std::size_t{data[1]} << 8) % (rest + 1) : 0;
  const std::size_t screen_size =
      header == 4 ? (data[2] | std::size_t{data[3]} << 8) % (rest - color_size + 1) : 0;
  const std::size_t at = header;
  const std::span<const std::uint8_t> colors(data + at, color_size);
  const std::span<const std::uint8_t> screen(data + at + color_size, screen_size);
  const std::size_t rle3_size = size - at - color_size - screen_size;
  const std::unique_ptr<char[]> rle3_copy(new char[rle3_size]);
  std::memcpy(rle3_copy.get(), data + size - rle3_size, rle3_size);
  const std::span<const char> rle3(rle3_copy.get(), rle3_size);

  pipeline::verify_screen(colors, screen, rle3, decoded, verified);
  const bool decodes = verified.decoded.status == runcode::decode_status::ok;
  check((verified.outcome == pipeline::verdict::malformed) == !decodes,
        "malformed is not the verdict exactly when decoding fails", verified.message);
  check(verified.decoded.bit_count == decoded.size, "the decoded stream's size is not told");
  const limits bounds{rle3_size, decoded.size};
  check_message(verified.message, sizeof verified.message, bounds);
  check((verified.outcome == pipeline::verdict::match) == (verified.message[0] == '\0'),
        "a message for a match, or none for a mismatch", verified.message);

  pipeline::encode_screen(colors, screen, encoded);
  const bool same = encoded.rle3_size == rle3_size &&
                    std::memcmp(encoded.rle3.data(), rle3.data(), rle3_size) == 0;
  check((verified.outcome == pipeline::verdict::match) == same,
        same ? "the encoder's own stream does not match" : "another stream matches",
        verified.message);

  // The failure message on its own, into a buffer as small as the input
  // makes it: cut short, it must still end within the buffer.
  if (!decodes) {
    const std::size_t small = 1 + size % sizeof verified.message;
    const std::unique_ptr<char[]> message(new char[small]);
    pipeline::describe_decode_failure(verified.decoded, rle3, {message.get(), small});
    check_message(message.get(), small, bounds);
  }
  return 0;
}

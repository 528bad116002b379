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
// column after a cell being that cell's. A mismatch must name what the
// fuzz folder's own model finds: the first bit of the decoded stream that
// the planes contradict, its cell, pass and plane, what the cell holds and
// whether the bit is a '1', and the code that holds the bit, by its bytes;
// or, for a stream that ends early or goes on too long, its bits, the
// planes' and the code it ends with or the first bit too many. The checker
// keys on those words only ("cell", "bit", "pass", "holds", "not", the
// file names), so that a rewording of the messages keeps it. A malformed
// stream must be named by the byte where the model's decoding stops. The
// same holds for the encoder's own stream of the planes against them with
// one cell changed, often the first cell behind a short screen.bin.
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
#include <vector>

#include "model.h"
#include "pipeline.h"

namespace {

pipeline::encoded_screen encoded;
scan::bit_stream decoded;
pipeline::verification verified;
model::screen_output expected;
std::array<char, model::MAX_BITS> model_bits;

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

// The number after the first whole `word` of `text` that a number
// follows, as in "cell 12"; false when there is none.
bool number_after(std::string_view text, std::string_view word, unsigned long long& value,
                  std::size_t& end) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (word_at(text, at, word)) {
      end = at + word.size() + 1;
      if (number_at(text, end, value)) {
        return true;
      }
    }
  }
  return false;
}

bool number_after(std::string_view text, std::string_view word, unsigned long long& value) {
  std::size_t end = 0;
  return number_after(text, word, value, end);
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The code a message names, "byte N" or "bytes A to B", is the model's.
void check_code_named(std::string_view text, const model::code_bytes& code) {
  unsigned long long first = 0;
  unsigned long long last = 0;
  std::size_t end = 0;
  if (number_after(text, "bytes", first, end)) {
    check(text.substr(end, 4) == " to " && number_at(text, end += 4, last),
          "a message names bytes without the last", text.data());
  } else {
    check(number_after(text, "byte", first), "a message names no code", text.data());
    last = first;
  }
  check(first == code.first && last == code.last, "a message names another code than the model's",
        text.data());
}

// A mismatch message against the model: see the top of this file.
// `model_encoded`: `expected` holds the model's encoding of these planes.
void check_mismatch_named(std::span<const std::uint8_t> colors,
                          std::span<const std::uint8_t> screen, std::span<const char> rle3,
                          std::string_view text, bool model_encoded = false) {
  if (!model_encoded) {
    model::encode_screen(colors, screen, expected);
  }
  const model::decoded got = model::decode_runs(rle3, model_bits);
  check(got.outcome == model::status::ok, "a mismatch that the model cannot decode", text.data());
  const std::span<const char> bits(model_bits.data(), got.bit_count);
  const std::span<const char> wanted(expected.bits.data(), expected.bit_count);
  std::size_t first = 0;
  while (first < bits.size() && first < wanted.size() && bits[first] == wanted[first]) {
    ++first;
  }
  unsigned long long value = 0;
  if (first == bits.size() || first == wanted.size()) {
    check(first < bits.size() || first < wanted.size(), "a mismatch of equal streams", text.data());
    check(number_after(text, "holds", value) && value == bits.size(),
          "a message gives another size of the stream than the model's", text.data());
    if (first == bits.size()) {
      check(number_after(text, "give", value) && value == wanted.size(),
            "a message gives another size of the planes' stream than the model's", text.data());
    } else {
      check(number_after(text, "bit", value) && value == first,
            "a message names another first bit too many than the model's", text.data());
    }
    check_code_named(text, model::find_code(rle3, first));
    return;
  }

  const int pass = expected.bit_pass[first];
  const std::size_t cell = expected.bit_cell[first];
  const bool color_pass = pass < model::PASSES;
  check(number_after(text, "cell", value) && value == cell,
        "a message names another cell than the model's", text.data());
  check(number_after(text, "bit", value) && value == first,
        "a message names another bit than the model's", text.data());
  if (color_pass) {
    check(number_after(text, "pass", value) && value == static_cast<unsigned long long>(pass),
          "a message names another pass than the model's", text.data());
    check(number_after(text, "colour", value) &&
              value == static_cast<unsigned long long>(model::pass_target(pass)),
          "a message names another colour than its pass's", text.data());
  } else {
    check(has(text, "character pass") && !has(text, "colour pass "),
          "a message names another pass than the character pass", text.data());
  }
  const char* plane = color_pass                    ? "colors.bin"
                      : cell < expected.screen_size ? "screen.bin"
                                                    : "character plane";
  for (const char* name : {"colors.bin", "screen.bin", "character plane"}) {
    check(has(text, name) == (name == plane), "a message names another plane than the model's",
          text.data());
  }
  const int held = color_pass ? expected.colors[cell] : expected.characters[cell];
  check(number_after(text, "holds", value) && value == static_cast<unsigned long long>(held),
        "a message says the cell holds another value than the model's", text.data());
  bool negated = false;
  for (std::size_t at = 0; at < text.size() && !negated; ++at) {
    negated = word_at(text, at, "not");
  }
  check(negated == (bits[first] == '0'), "a message says the bit is what it is not", text.data());
  check_code_named(text, model::find_code(rle3, first));
}

// The encoder's stream of the planes, checked against them with one cell
// changed: the first cell behind a short screen.bin as often as not (which
// the colour plane fills), else the cell that `pick` names. The verdict
// must be the model's, and a mismatch must be named as the model finds it.
void check_changed_cell(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                        unsigned pick) {
  static std::vector<std::uint8_t> changed_colors;
  static std::vector<std::uint8_t> changed_screen;
  changed_colors.assign(colors.begin(), colors.end());
  changed_screen.assign(screen.begin(), screen.end());
  const bool behind = (pick & 1) != 0 && screen.size() < colors.size() &&
                      screen.size() < static_cast<std::size_t>(scan::CELL_COUNT);
  std::vector<std::uint8_t>& plane = behind || (pick & 2) != 0 ? changed_colors : changed_screen;
  const std::size_t cell = behind ? screen.size() : pick / 4 % scan::CELL_COUNT;
  if (cell >= plane.size()) {
    return;
  }
  plane[cell] = plane[cell] == scan::MARKER_CODE ? scan::MARKER_CODE + 1 : scan::MARKER_CODE;

  pipeline::verify_screen(changed_colors, changed_screen, encoded.rle3_bytes(), decoded, verified);
  model::encode_screen(changed_colors, changed_screen, expected);
  const bool same = expected.code_size == encoded.rle3_size &&
                    std::memcmp(expected.codes.data(), encoded.rle3.data(), encoded.rle3_size) == 0;
  check(verified.outcome == (same ? pipeline::verdict::match : pipeline::verdict::mismatch),
        "a changed cell is judged otherwise than the model judges it", verified.message);
  if (!same) {
    check_message(verified.message, sizeof verified.message, {encoded.rle3_size, decoded.size});
    check_mismatch_named(changed_colors, changed_screen, encoded.rle3_bytes(), verified.message,
                         true);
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
  if (verified.outcome == pipeline::verdict::mismatch) {
    check_mismatch_named(colors, screen, rle3, verified.message);
  }
  if (verified.outcome == pipeline::verdict::malformed && rle3_size > 0) {
    // The byte where decoding stops: the bad byte, or the start of the code
    // cut short or too long.
    const model::decoded got = model::decode_runs(rle3, model_bits);
    unsigned long long byte = 0;
    check(number_after(verified.message, "byte", byte) && byte == got.offset,
          "a message names another byte than the model's", verified.message);
  }

  // The failure message on its own, into a buffer as small as the input
  // makes it: cut short, it must still end within the buffer.
  if (!decodes) {
    const std::size_t small = 1 + size % sizeof verified.message;
    const std::unique_ptr<char[]> message(new char[small]);
    pipeline::describe_decode_failure(verified.decoded, rle3, {message.get(), small});
    check_message(message.get(), small, bounds);
  }

  check_changed_cell(colors, screen, size >= 2 ? data[size - 1] << 8 | data[size / 2] : 0u);
  return 0;
}

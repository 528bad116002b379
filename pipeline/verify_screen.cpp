// Checking a run code stream against the screen it should code: decode,
// load the planes as the encoder does, replay the passes, and on a
// mismatch find the first bit that the planes contradict and word it.

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "pipeline.h"

namespace pipeline {
namespace {

// Names `byte` for a person who has to find it in an editor.
void name_byte(unsigned char byte, std::span<char> out) {
  const char* name = byte == '\n'                  ? "a line feed"
                     : byte == '\r'                ? "a carriage return"
                     : byte == '\t'                ? "a tab"
                     : byte == ' '                 ? "a space"
                     : byte < 0x20 || byte == 0x7f ? "a control character"
                     : byte > 0x7f                 ? "a byte outside ASCII"
                                                   : nullptr;
  if (name != nullptr) {
    std::snprintf(out.data(), out.size(), "%s (0x%02x)", name, byte);
  } else {
    std::snprintf(out.data(), out.size(), "'%c' (0x%02x)", byte, byte);
  }
}

const char* decode_problem(runcode::decode_status status) {
  switch (status) {
    case runcode::decode_status::bad_byte:
      break;  // named with the byte itself
    case runcode::decode_status::truncated_code:
      return "a code cut short by the end of the stream";
    case runcode::decode_status::run_too_long:
      return "more bits than a screen has";
    case runcode::decode_status::ok:
      break;
  }
  return "no problem";
}

void classify_planes(const loaded_planes& planes, scan::plane_classes& colors,
                     scan::plane_classes& characters) {
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    colors[i] = scan::classify(planes.colors[i]);
    characters[i] = scan::classify(planes.characters[i]);
  }
}

// Whether the replay rebuilt the planes from a stream that an encoding
// writes: every cell taken by its own colour's pass or, for a colour no
// pass takes, by none; exactly the cells of MARKER_CODE marked; no bit that
// no encoding writes; every bit used.
bool rebuilds(const loaded_planes& planes, const scan::replayed_screen& replayed,
              std::size_t bit_count) {
  if (replayed.ran_out || replayed.impossible_bit != scan::NO_BIT ||
      replayed.bits_used != bit_count) {
    return false;
  }
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const int value = planes.colors[i];
    const std::int32_t taken_by = replayed.taken_by[i];
    const bool fits =
        taken_by == scan::NOT_TAKEN ? scan::color_pass_of(value) == 0 : value == taken_by;
    if (!fits || (planes.characters[i] == scan::MARKER_CODE) != replayed.marked[i]) {
      return false;
    }
  }
  return true;
}

// "the code at rle3 bytes 400 to 410", or "... byte 7" for a code of one byte.
void add_code(text_builder& text, const runcode::code_place& code) {
  if (code.first_byte == code.last_byte) {
    text.add("the code at rle3 byte ").add(static_cast<std::int64_t>(code.first_byte));
  } else {
    text.add("the code at rle3 bytes ")
        .add(static_cast<std::int64_t>(code.first_byte))
        .add(" to ")
        .add(static_cast<std::int64_t>(code.last_byte));
  }
}

// Where the decoded stream first parts from what the encoder writes for
// these planes: the first bit that the planes contradict, or the end of the
// shorter stream.
struct difference {
  std::size_t bit = 0;
  std::size_t wanted_size = 0;  // the bits that the planes give
};

difference find_first_difference(std::span<const std::uint8_t> colors,
                                 std::span<const std::uint8_t> screen,
                                 std::span<const char> decoded) {
  scan::cell_buffer cells;
  scan::bit_stream expected;
  scan::residual_map map;
  scan_screen(colors, screen, cells, expected, map);
  const std::span<const char> wanted(expected.bits.data(), expected.size);
  const auto parted = std::mismatch(decoded.begin(), decoded.end(), wanted.begin(), wanted.end());
  return {static_cast<std::size_t>(parted.first - decoded.begin()), wanted.size()};
}

// Words a mismatch at `parted`. Up to that bit the replay walked as the
// encoder did, so it tells the bit's pass and cell.
void word_mismatch(const difference& parted, const loaded_planes& planes,
                   std::span<const char> rle3, std::span<const char> decoded,
                   std::span<char> message) {
  const std::size_t bit = parted.bit;
  const std::size_t wanted_size = parted.wanted_size;
  // The last byte stays for the end of the string.
  std::fill(message.begin(), message.end(), '\0');
  text_builder text(message.first(message.size() - 1));
  auto number = [](std::size_t n) { return static_cast<std::int64_t>(n); };

  if (bit == decoded.size() && bit < wanted_size) {
    text.add("rle3 holds ")
        .add(number(decoded.size()))
        .add(" bits, too few for these planes, which give ")
        .add(number(wanted_size))
        .add(": the stream ends with ");
    add_code(text, runcode::find_code(rle3, bit));
    return;
  }
  if (bit == wanted_size) {
    // Equal streams would have rebuilt the planes.
    assert(bit < decoded.size());
    text.add("rle3 holds ")
        .add(number(decoded.size()))
        .add(" bits, ")
        .add(number(decoded.size() - wanted_size))
        .add(" more than these planes give: the first too many, bit ")
        .add(number(bit))
        .add(", is in ");
    add_code(text, runcode::find_code(rle3, bit));
    return;
  }

  scan::plane_classes color_classes;
  scan::plane_classes character_classes;
  classify_planes(planes, color_classes, character_classes);
  const scan::bit_place place = scan::locate_bit(color_classes, character_classes, decoded, bit);
  const bool one = decoded[bit] == scan::BIT_ONE;
  const bool color_pass = place.pass <= scan::COLOR_PASS_COUNT;
  // Past the end of "screen.bin" a character cell holds what the colour
  // passes left.
  const char* plane = color_pass ? "colors.bin"
                      : place.cell < planes.screen_size
                          ? "screen.bin"
                          : "the character plane (left by the colour passes)";
  const int value = color_pass ? planes.colors[place.cell] : planes.characters[place.cell];
  text.add("cell ")
      .add(number(place.cell))
      .add(" (row ")
      .add(number(place.cell / scan::COLUMN_COUNT))
      .add(", column ")
      .add(number(place.cell % scan::COLUMN_COUNT))
      .add("): ")
      .add(plane)
      .add(" holds ")
      .add(value)
      .add(", rle3 says ")
      .add(one ? "" : "not ");
  if (color_pass) {
    text.add("colour ").add(scan::color_order[place.pass]);
  } else {
    text.add(scan::MARKER_CODE);
  }
  text.add(": bit ").add(number(bit)).add(" of the decoded stream, ");
  if (color_pass) {
    text.add("colour pass ").add(place.pass);
  } else {
    text.add("the character pass");
  }
  text.add(", in ");
  add_code(text, runcode::find_code(rle3, bit));
}

}  // namespace

void describe_decode_failure(const runcode::decode_result& decoded, std::span<const char> rle3,
                             std::span<char> message) {
  if (rle3.empty()) {
    std::snprintf(message.data(), message.size(),
                  "rle3 is empty: it holds no code, and even a screen with no bits codes to '1'");
    return;
  }
  if (decoded.status != runcode::decode_status::bad_byte) {
    std::snprintf(message.data(), message.size(), "rle3: byte %zu: %s", decoded.offset,
                  decode_problem(decoded.status));
    return;
  }
  // A line end that an editor added at the end is the common case.
  char byte[48];
  name_byte(static_cast<unsigned char>(rle3[decoded.offset]), byte);
  std::snprintf(message.data(), message.size(), "rle3: byte %zu: %s, not '0' or '1'%s",
                decoded.offset, byte,
                decoded.offset + 1 == rle3.size() ? " (the last byte of the file)" : "");
}

runcode::decode_result decode_screen_bits(std::span<const char> rle3, scan::bit_stream& bits) {
  const runcode::decode_result decoded = runcode::decode_runs(rle3, bits.bits);
  bits.size = decoded.bit_count;
  return decoded;
}

void verify_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   std::span<const char> rle3, scan::bit_stream& bits, verification& out) {
  out.outcome = verdict::match;
  out.message[0] = '\0';
  out.decoded = decode_screen_bits(rle3, bits);
  if (out.decoded.status != runcode::decode_status::ok) {
    out.outcome = verdict::malformed;
    describe_decode_failure(out.decoded, rle3, out.message);
    return;
  }
  load_planes(colors, screen, out.planes);
  scan::plane_classes color_classes;
  scan::plane_classes character_classes;
  classify_planes(out.planes, color_classes, character_classes);
  const std::span<const char> decoded(bits.bits.data(), bits.size);
  scan::replay_passes(color_classes, character_classes, decoded, out.replayed);
  if (!rebuilds(out.planes, out.replayed, bits.size)) {
    out.outcome = verdict::mismatch;
    word_mismatch(find_first_difference(colors, screen, decoded), out.planes, rle3, decoded,
                  out.message);
  }
}

}  // namespace pipeline

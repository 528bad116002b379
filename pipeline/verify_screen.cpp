// Checking a run code stream against the screen it should code.

#include <algorithm>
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

bool is_color_target(std::int32_t value) {
  const auto first = scan::color_order.begin() + 1;
  return std::find(first, first + scan::COLOR_PASS_COUNT, value) != first + scan::COLOR_PASS_COUNT;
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

  // The planes as the encoder loads them. Past the end of "screen.bin" the
  // character plane keeps what the colour passes left: every cell of a
  // colour that a pass takes is emptied, for every cell but 0xFF is reached.
  std::array<std::uint8_t, scan::CELL_COUNT> color_plane{};
  std::array<std::uint8_t, scan::CELL_COUNT> character_plane{};
  const std::size_t color_size = std::min<std::size_t>(colors.size(), scan::CELL_COUNT);
  const std::size_t screen_size = std::min<std::size_t>(screen.size(), scan::CELL_COUNT);
  std::copy_n(colors.begin(), color_size, color_plane.begin());
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const std::uint8_t left = is_color_target(color_plane[i]) ? 0 : color_plane[i];
    character_plane[i] = static_cast<std::size_t>(i) < screen_size ? screen[i] : left;
  }
  // Where a character-plane cell's value came from.
  auto plane_name = [screen_size](int cell) {
    return static_cast<std::size_t>(cell) < screen_size
               ? "screen.bin"
               : "the character plane (left by the colour passes)";
  };

  scan::plane_classes color_classes;
  scan::plane_classes character_classes;
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    color_classes[i] = scan::classify(color_plane[i]);
    character_classes[i] = scan::classify(character_plane[i]);
  }

  scan::replayed_screen replayed;
  scan::replay_passes(color_classes, character_classes, {bits.bits.data(), bits.size}, replayed);
  out.outcome = verdict::mismatch;
  if (replayed.ran_out) {
    std::snprintf(out.message, sizeof out.message, "rle3 holds %zu bits, too few for these planes",
                  bits.size);
    return;
  }
  if (replayed.impossible_bit != scan::NO_BIT) {
    const auto cell = static_cast<int>(replayed.impossible_cell);
    const bool color_pass = replayed.impossible_pass <= scan::COLOR_PASS_COUNT;
    char pass[32];
    if (color_pass) {
      std::snprintf(pass, sizeof pass, "colour pass %d", replayed.impossible_pass);
    } else {
      std::snprintf(pass, sizeof pass, "the character pass");
    }
    std::snprintf(out.message, sizeof out.message,
                  "bit %zu of the decoded stream, %s: cell %d (row %d, column %d) of %s, holding "
                  "%d, gives '1' after a '0' earlier in that pass",
                  replayed.impossible_bit, pass, cell, cell / scan::COLUMN_COUNT,
                  cell % scan::COLUMN_COUNT, color_pass ? "colors.bin" : plane_name(cell),
                  color_pass ? color_plane[cell] : character_plane[cell]);
    return;
  }
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const int value = color_plane[i];
    const std::int32_t taken_by = replayed.taken_by[i];
    const bool fits = taken_by == scan::NOT_TAKEN ? !is_color_target(value) : value == taken_by;
    if (!fits) {
      char says[64];
      if (taken_by == scan::NOT_TAKEN) {
        std::snprintf(says, sizeof says, "no colour pass took it");
      } else {
        std::snprintf(says, sizeof says, "colour %d", static_cast<int>(taken_by));
      }
      std::snprintf(out.message, sizeof out.message,
                    "cell %d (row %d, column %d): colors.bin holds %d, rle3 says %s", i,
                    i / scan::COLUMN_COUNT, i % scan::COLUMN_COUNT, value, says);
      return;
    }
  }
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const int value = character_plane[i];
    if ((value == scan::MARKER_CODE) != replayed.marked[i]) {
      std::snprintf(out.message, sizeof out.message,
                    "cell %d (row %d, column %d): %s holds %d, rle3 says %s%d", i,
                    i / scan::COLUMN_COUNT, i % scan::COLUMN_COUNT, plane_name(i), value,
                    replayed.marked[i] ? "" : "not ", static_cast<int>(scan::MARKER_CODE));
      return;
    }
  }
  if (replayed.bits_used < bits.size) {
    std::snprintf(out.message, sizeof out.message,
                  "rle3 holds %zu bits, %zu more than these planes give", bits.size,
                  bits.size - replayed.bits_used);
    return;
  }
  out.outcome = verdict::match;
}

}  // namespace pipeline

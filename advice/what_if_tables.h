// The tables that preparing the base and working out the what-ifs share,
// inside the advice: the kinds of edit, what a value's cell meets in the
// colour passes, and the size of the code of every run length.

#ifndef SCREEN_ENCODER_ADVICE_WHAT_IF_TABLES_H
#define SCREEN_ENCODER_ADVICE_WHAT_IF_TABLES_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "runcode.h"
#include "scan.h"

namespace advice {

// What a bit_edit does.
enum edit_kind : std::uint8_t { INSERT, DELETE, FLIP };

// Past the last run: further than any position.
inline constexpr std::uint16_t NO_POSITION = 0xFFFF;
static_assert(scan::MAX_BITS + 1 < NO_POSITION);

// Every colour pass meets a cell of a value that no pass takes.
inline constexpr int UNTAKEN = scan::COLOR_PASS_COUNT + 1;

// The last colour pass that meets a cell of each value: 0 for an empty
// cell, the pass that takes its colour, or UNTAKEN.
constexpr std::array<std::uint8_t, 256> make_last_passes() {
  std::array<std::uint8_t, 256> last{};
  for (int v = 1; v < 256; ++v) {
    const int pass = scan::color_pass_of(v);
    last[v] = static_cast<std::uint8_t>(pass == 0 ? UNTAKEN : pass);
  }
  return last;
}
inline constexpr std::array<std::uint8_t, 256> LAST_PASS = make_last_passes();

// What a pass does with a cell it meets first: nothing (the cell is empty
// by then), take it (a '1', and the cell is emptied), or pass it (a '0',
// and a '0' again at each later visit).
enum meeting : std::uint8_t { NOT_MET, TAKEN, PASSED };

// How colour pass k (1 to 14) meets a cell of value `v`.
inline meeting color_meeting(int k, std::uint8_t v) {
  const int last = LAST_PASS[v];
  return last < k ? NOT_MET : last == k ? TAKEN : PASSED;
}

// How the character pass meets a cell holding `u`.
inline meeting character_meeting(std::uint8_t u) {
  return u == 0 ? NOT_MET : u == scan::MARKER_CODE ? TAKEN : PASSED;
}

// How pass k (1 to 15) meets a cell holding `value` in the plane it scans.
inline meeting meeting_in(int k, std::uint8_t value) {
  return k == scan::CHARACTER_PASS ? character_meeting(value) : color_meeting(k, value);
}

// What the colour passes leave in a cell of colour `v`, which the
// character plane holds there behind a short "screen.bin".
constexpr std::array<std::uint8_t, 256> make_leftovers() {
  std::array<std::uint8_t, 256> left{};
  for (int v = 0; v < 256; ++v) {
    left[v] = scan::left_by_color_passes(static_cast<std::uint8_t>(v));
  }
  return left;
}
inline constexpr std::array<std::uint8_t, 256> LEFTOVER = make_leftovers();

// The map of colour values that changes none.
constexpr std::array<std::uint8_t, 256> identity_map() {
  std::array<std::uint8_t, 256> map{};
  for (int v = 0; v < 256; ++v) map[v] = static_cast<std::uint8_t>(v);
  return map;
}

// The stride of pass k (1 to 15).
inline std::int32_t stride_of(int k) { return scan::strides[k == scan::CHARACTER_PASS ? 0 : k]; }

// The size of the code of a run of each length L, gamma_code_size(L - 1),
// up to the longest run of a screen's stream: all its bits and the leading
// '0'. Looked up for every run a what-if changes.
inline constexpr std::size_t LONGEST_RUN = scan::MAX_BITS + 1;
constexpr std::array<std::uint8_t, LONGEST_RUN + 1> make_run_code_sizes() {
  std::array<std::uint8_t, LONGEST_RUN + 1> sizes{};
  for (std::size_t length = 1; length <= LONGEST_RUN; ++length) {
    sizes[length] =
        static_cast<std::uint8_t>(runcode::gamma_code_size(static_cast<std::uint32_t>(length - 1)));
  }
  return sizes;
}
inline constexpr std::array<std::uint8_t, LONGEST_RUN + 1> RUN_CODE_SIZE = make_run_code_sizes();

inline int code_size(std::size_t length) { return RUN_CODE_SIZE[length]; }

}  // namespace advice

#endif  // SCREEN_ENCODER_ADVICE_WHAT_IF_TABLES_H

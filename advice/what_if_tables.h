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

// The encoder's pipeline in memory: the two planes in, "bits", the residual
// map and "rle3" out. It opens no file and prints nothing, so the program,
// the tests, the fuzzer and the benchmarks all run the very same steps.

#ifndef SCREEN_ENCODER_APP_ENCODE_SCREEN_H
#define SCREEN_ENCODER_APP_ENCODE_SCREEN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runcode.h"
#include "scan.h"

namespace app {

inline constexpr std::size_t RLE3_CAPACITY = runcode::max_run_code_size(scan::MAX_BITS);

// Everything one encoding produces. Large (about 40 KiB): give it static or
// automatic storage once and reuse it.
struct encoded_screen {
  scan::cell_buffer cells;  // the character plane as the character pass left it
  scan::bit_stream bits;    // the contents of "bits"
  scan::residual_map map;   // what the program prints
  std::array<char, RLE3_CAPACITY> rle3;
  std::size_t rle3_size = 0;

  std::span<const char> bit_bytes() const { return {bits.bits.data(), bits.size}; }
  std::span<const char> rle3_bytes() const { return {rle3.data(), rle3_size}; }
};

// Runs the whole encoder on a colour plane and a character plane as they
// were read from "colors.bin" and "screen.bin": only their first CELL_COUNT
// bytes count, a short colour plane leaves the cells behind it empty, and a
// short character plane leaves the cells behind it as the colour passes left
// them. Any sizes and byte values are accepted.
// Changes: every member of `out`.
void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   encoded_screen& out);

// Replaces every byte of `map` outside printable ASCII (0x20 to 0x7E) by
// '?', keeping the line ends: what a terminal is shown, so that a cell value
// can neither send it control sequences nor break the grid (218 renders as
// a line feed, 235 as an escape).
void mask_unprintable(scan::residual_map& map);

}  // namespace app

#endif  // SCREEN_ENCODER_APP_ENCODE_SCREEN_H

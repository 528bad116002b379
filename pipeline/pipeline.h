// The two pipelines in memory: the encoder's (the two planes in, "bits",
// the residual map and "rle3" out) and the decoder's (decodes "rle3",
// replays the passes and checks what they rebuild against the two planes).
// They open no file and print nothing, so the programs, the tests, the
// fuzzers and the benchmarks all run the very same steps.

#ifndef SCREEN_ENCODER_PIPELINE_PIPELINE_H
#define SCREEN_ENCODER_PIPELINE_PIPELINE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runcode.h"
#include "scan.h"

namespace pipeline {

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

// -- Verifying -----------------------------------------------------------------

enum class verdict {
  match,      // "rle3" codes exactly these planes
  mismatch,   // it decodes, but to another screen
  malformed,  // it is no run code stream of a screen
};

struct verification {
  verdict outcome = verdict::match;
  runcode::decode_result decoded;  // the bits and codes, or why decoding failed
  char message[256] = {};          // for a mismatch or a malformed stream
};

// Decodes `rle3` into `bits`, at most scan::MAX_BITS of them: a longer
// stream is no screen's. Changes: `bits`.
runcode::decode_result decode_screen_bits(std::span<const char> rle3, scan::bit_stream& bits);

// Writes into `message` where and why `decoded`, the failed decoding of
// `rle3`, failed: that `rle3` is empty, or the offset, counted from 0, of
// the code cut short or too long, or of the bad byte, which it names (as in
// "a line feed (0x0a)") and says when it is the last.
void describe_decode_failure(const runcode::decode_result& decoded, std::span<const char> rle3,
                             std::span<char> message);

// Checks that `rle3` is what the encoder writes for the colour plane
// `colors` and the character plane `screen`, both taken as the encoder
// loads them. On a mismatch the message says that the stream is too short
// for the planes, or names a bit that no encoding writes (a '1' for a cell
// that gave '0' earlier in the same pass), or the first cell that differs in
// row order, colour plane first, or says that the stream is too long.
// Changes: `out`, and `bits`, which receives the decoded stream.
void verify_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   std::span<const char> rle3, scan::bit_stream& bits, verification& out);

}  // namespace pipeline

#endif  // SCREEN_ENCODER_PIPELINE_PIPELINE_H

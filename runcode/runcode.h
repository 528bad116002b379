// Run coding: the second stage of the screen encoder.
//
// It splits the bit stream into runs of equal bits and writes each run's
// length as an Elias gamma code, and reads such codes back. docs/format.md
// tells the format of "bits" and "rle3" and draws the codes out; this
// header holds the code map as the code's one copy, and the contracts of
// the coder and the decoder. Nothing here opens a file: callers hand in
// the streams as bytes and get bytes back.

#ifndef SCREEN_ENCODER_RUNCODE_RUNCODE_H
#define SCREEN_ENCODER_RUNCODE_RUNCODE_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace runcode {

inline constexpr int SWAP_COUNT = 16;
inline constexpr int CODE_MAP_SIZE = 256;

using code_swap_table = std::array<std::uint8_t, SWAP_COUNT>;
using code_map_table = std::array<std::uint8_t, CODE_MAP_SIZE>;

// Entry i names the partner of code_map[i]; 0 means no swap.
inline constexpr code_swap_table code_swaps = {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 17, 0, 25, 25, 18};

// The identity on 0..255 with the swaps of `swaps` applied in ascending
// order, each to the map as the earlier ones left it. Run by the compiler
// to make code_map.
constexpr code_map_table prepare_code_map(const code_swap_table& swaps) {
  code_map_table map{};
  for (int i = 0; i < CODE_MAP_SIZE; ++i) {
    map[i] = static_cast<std::uint8_t>(i);
  }
  for (int i = 0; i < SWAP_COUNT; ++i) {
    if (swaps[i] != 0) {
      std::swap(map[i], map[swaps[i]]);
    }
  }
  return map;
}

inline constexpr code_map_table code_map = prepare_code_map(code_swaps);
static_assert(code_map[0] == 0, "no count reads entry 0, so every v is at least 1");

// The v that codes `count`: code_map[count + 1], or count + 1 past the map.
// Runs of 256 or more equal bits are common (the '0's of absent colours
// join up); past the map they keep their own length as v.
// Requires: count < UINT32_MAX.
constexpr std::uint32_t code_value(std::uint32_t count) {
  return count + 1 < CODE_MAP_SIZE ? code_map[count + 1] : count + 1;
}

// The longest code: v < 2^32 has N <= 31.
inline constexpr std::size_t MAX_GAMMA_CODE_SIZE = 2 * 31 + 1;

// The number of characters in the gamma code of `count`: 2N + 1.
// Requires: count < UINT32_MAX.
constexpr std::size_t gamma_code_size(std::uint32_t count) {
  return 2 * (static_cast<std::size_t>(std::bit_width(code_value(count))) - 1) + 1;
}

// Writes the gamma code of `count` at `out` and returns its length.
// Requires: count < UINT32_MAX; room at `out` for the code's 2N + 1
// characters, which is never more than MAX_GAMMA_CODE_SIZE.
std::size_t write_gamma_code(std::uint32_t count, char* out);

enum class decode_status {
  ok,
  bad_byte,        // a byte other than '0' or '1'
  truncated_code,  // the stream ends inside a code, or holds no code at all
  run_too_long,    // a v of more than 32 bits, or a run that does not fit in the output
};

// One gamma code read back.
struct gamma_read {
  decode_status status = decode_status::ok;
  std::uint64_t count = 0;  // the count it codes
  std::size_t size = 0;     // its characters
  std::size_t offset = 0;   // on failure: 0, where the code starts, or the bad byte's
};

// The inverse of write_gamma_code: reads the code at the start of `codes`
// and maps its v back to the count (through the inverse of code_map, or
// v - 1 past it).
// Returns: ok with the count and the code's size, for any v of up to 32
// bits (31 leading '0's); run_too_long, at offset 0, as soon as a 32nd
// leading '0' shows a v of more than 32 bits, which no run of a screen
// needs; else truncated_code, at offset 0, when `codes` ends inside the
// code (or is empty), and bad_byte at the first byte of the code that is
// neither '0' nor '1'.
gamma_read read_gamma_code(std::span<const char> codes);

// The most "rle3" bytes that a bit stream of `bit_count` bytes can code to.
// A run of L bits codes to at most 1.5 L characters, L = 2 being the worst
// (3 characters), and the leading '0' adds at most 2 more.
constexpr std::size_t max_run_code_size(std::size_t bit_count) {
  return bit_count + bit_count / 2 + 2;
}

// Codes the runs of `bits` into `out` and returns the number of bytes
// written.
// Requires: `bits` holds only '0' and '1', and fewer than UINT32_MAX of
// them; out.size() >= max_run_code_size(bits.size()).
std::size_t encode_runs(std::span<const char> bits, std::span<char> out);

// -- Decoding -----------------------------------------------------------------

struct decode_result {
  decode_status status = decode_status::ok;
  std::size_t bit_count = 0;   // bits written to the output
  std::size_t code_count = 0;  // complete codes read
  std::size_t offset = 0;      // on failure: where the bad byte or the failing code starts
};

// The inverse of encode_runs: reads the gamma codes of `codes` one by one
// with read_gamma_code, and for each count writes count + 1 bits of the
// current value to `out`, starting with '0' and alternating, less the one
// leading '0' that the encoder assumes. For every stream s of '0' and '1'
// that fits in `out`, decoding encode_runs(s) gives s.
// Never writes more than out.size() bits: a code whose run would not fit is
// an error, as is a bad byte or a code cut short. On failure `out` holds the
// bits of the runs before the failing code.
decode_result decode_runs(std::span<const char> codes, std::span<char> out);

// Where a code lies in "rle3" and which bits of the decoded stream it
// writes: bits [first_bit, first_bit + bit_count). The first code writes one
// bit less than its run, the leading '0' that was never in the stream, so it
// alone can write none.
struct code_place {
  std::size_t first_byte = 0;  // offsets in `codes`, from 0, both inclusive
  std::size_t last_byte = 0;
  std::size_t first_bit = 0;
  std::size_t bit_count = 0;
};

// The code of `codes` that writes bit `bit` of the decoded stream, or the
// last code when the stream has no such bit. Walks the codes from the start.
// Requires: decode_runs(codes) succeeds.
code_place find_code(std::span<const char> codes, std::size_t bit);

// -- Sizes of prefixes ----------------------------------------------------------

// Sets sizes[i] to the size of encode_runs(bits[0 .. cuts[i])), in one walk
// over the runs of `bits`: the codes of the runs that end before the cut,
// plus the code of the cut run's part before it. The size can shrink as a
// prefix grows, when a longer run maps to a smaller v (count 6 codes in 7
// characters, count 7 in 5).
// Requires: `bits` holds only '0' and '1'; cuts ascending, none above
// bits.size(); sizes.size() == cuts.size().
// Changes: `sizes`.
void prefix_code_sizes(std::span<const char> bits, std::span<const std::size_t> cuts,
                       std::span<std::size_t> sizes);

}  // namespace runcode

#endif  // SCREEN_ENCODER_RUNCODE_RUNCODE_H

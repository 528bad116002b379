// A plain model of the encoder and of the run code, for the fuzz targets to
// hold the product against.
//
// It is written from the format's rules alone and shares no code with
// scan/ or runcode/: its tables are prepared here from the stored values,
// its walk steps one position at a time, its gamma writer probes powers of
// two, and its decoder reads one character at a time. Speed matters only
// as far as it keeps the fuzzers quick, so it is kept simple rather than
// clever; where a shortcut is taken, the comment says why it is safe.

#ifndef SCREEN_ENCODER_FUZZ_MODEL_H
#define SCREEN_ENCODER_FUZZ_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace model {

inline constexpr int COLUMNS = 40;
inline constexpr int ROWS = 25;
inline constexpr int CELLS = COLUMNS * ROWS;
inline constexpr int MODULUS = 1013;
inline constexpr int PASSES = 15;  // 14 colour passes and the character pass
inline constexpr std::size_t MAX_BITS = PASSES * CELLS;
inline constexpr std::size_t MAP_SIZE = ROWS * (COLUMNS + 1);
// A run of L bits codes to at most 2 L characters, and the runs hold at
// most MAX_BITS + 1 bits, the leading '0' included: a generous bound, as
// the model needs no tight one.
inline constexpr std::size_t MAX_CODES = 3 * MAX_BITS + 1;

// What the encoder writes for one screen.
struct screen_output {
  std::array<char, MAX_BITS> bits;
  std::size_t bit_count = 0;
  std::array<char, MAP_SIZE> map;
  std::array<char, MAX_CODES> codes;
  std::size_t code_size = 0;
};

// The whole encoder on the two planes as read from their files: the first
// CELLS bytes of each count; a short colour plane leaves empty cells, a
// short character plane leaves what the colour passes left.
void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   screen_output& out);

// The run code of `bits` (only '0' and '1') written to `out`, which must
// hold 3 * bits.size() + 1 characters; returns its size.
std::size_t encode_runs(std::span<const char> bits, char* out);

// What a terminal is shown of a residual map: every byte outside 0x20 to
// 0x7E becomes '?', but the line end that closes each row.
void mask(std::array<char, MAP_SIZE>& map);

enum class status { ok, bad_byte, truncated_code, run_too_long };

struct decoded {
  status outcome = status::ok;
  std::size_t bit_count = 0;
  std::size_t code_count = 0;
  std::size_t offset = 0;  // on failure
};

// Reads the codes of `codes` into at most out.size() bits, as the product's
// decoder promises to.
decoded decode_runs(std::span<const char> codes, std::span<char> out);

}  // namespace model

#endif  // SCREEN_ENCODER_FUZZ_MODEL_H

// A plain model of the encoder, of the run code and of the decoder's
// report, for the fuzz targets to hold the product against: what each pass
// writes and where each bit comes from, the codes and their sizes, and the
// report's figures and its two forms of text.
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

// What the encoder writes for one screen, and where each bit comes from.
struct screen_output {
  std::array<char, MAX_BITS> bits;
  std::size_t bit_count = 0;
  std::array<char, MAP_SIZE> map;
  std::array<char, MAX_CODES> codes;
  std::size_t code_size = 0;

  // pass_ends[k]: the bits that passes 1 to k wrote; pass_ends[0] is 0.
  std::array<std::size_t, PASSES + 1> pass_ends;
  // The pass (1 to 14 colour, 15 character) and the cell of each bit.
  std::array<std::uint8_t, MAX_BITS> bit_pass;
  std::array<std::uint16_t, MAX_BITS> bit_cell;
  // The planes as the passes met them: the colour plane as loaded, and the
  // character plane loaded over what the colour passes left.
  std::array<std::uint8_t, CELLS> colors;
  std::array<std::uint8_t, CELLS> characters;
  std::size_t screen_size = 0;  // the character cells that came from "screen.bin"
  // The colour pass that took each colour cell, 0 for none.
  std::array<std::uint8_t, CELLS> taken_by;
};

// The target and stride of pass k, 1 to 15.
int pass_target(int pass);
int pass_stride(int pass);

// The whole encoder on the two planes as read from their files: the first
// CELLS bytes of each count; a short colour plane leaves empty cells, a
// short character plane leaves what the colour passes left.
void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   screen_output& out);

// The run code of `bits` (only '0' and '1') written to `out`, which must
// hold 3 * bits.size() + 1 characters; returns its size.
std::size_t encode_runs(std::span<const char> bits, char* out);

// Writes the gamma code of `count` at `out` and returns its size.
std::size_t write_gamma(std::uint64_t count, char* out);

// The decoder's report of a match, figure by figure.
struct pass_figures {
  std::size_t bits = 0;
  std::size_t ones = 0;
  long long rle3_bits = 0;  // the rle3 of passes 1 to k less that of 1 to k - 1
};
struct report {
  std::size_t bits = 0;
  std::size_t codes = 0;
  std::size_t rle3_bits = 0;
  std::size_t left = 0;  // non-empty colour cells that no pass took
  std::array<pass_figures, PASSES> passes;
  std::array<char, CELLS> pass_map;  // '1'-'9', 'a'-'e', '.' empty, '-' left
};

// The report of `screen`, each pass's rle3_bits from the run codes of the
// prefixes, each coded on its own.
void report_screen(const screen_output& screen, report& out);

// The report's text form and JSON form, as screen-decoder --stats and
// --stats=json print them after the match line; return their sizes.
// Require: `room` bytes at `out`, 8192 being enough.
std::size_t format_report_text(const report& r, char* out, std::size_t room);
std::size_t format_report_json(const report& r, char* out, std::size_t room);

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

// The bytes of the code that writes bit `bit` of what `codes` decodes to, or
// of the last code when it decodes to fewer bits. Requires: `codes` decodes.
struct code_bytes {
  std::size_t first = 0;
  std::size_t last = 0;
};
code_bytes find_code(std::span<const char> codes, std::size_t bit);

}  // namespace model

#endif  // SCREEN_ENCODER_FUZZ_MODEL_H

// The encoder's and the decoder's work in memory: the encoder's pipeline
// (the two planes in, "bits", the residual map and "rle3" out), the
// decoder's (decodes "rle3", replays the passes and checks what they
// rebuild against the two planes), and the decoder's report of what each
// pass wrote, with the pass map's symbols that the advice shares. They open
// no file and print nothing, so the programs, the tests, the fuzzers and
// the benchmarks all run the very same steps; text is built into buffers
// handed in.

#ifndef SCREEN_ENCODER_PIPELINE_PIPELINE_H
#define SCREEN_ENCODER_PIPELINE_PIPELINE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runcode.h"
#include "scan.h"
#include "text_builder.h"

namespace pipeline {

inline constexpr std::size_t RLE3_CAPACITY = runcode::max_run_code_size(scan::MAX_BITS);

// Everything one encoding produces. Large (about 40 KiB): give it static or
// automatic storage once and reuse it.
struct encoded_screen {
  scan::cell_buffer cells;  // the character plane as the character pass left it
  scan::bit_stream bits;    // the contents of "bits"
  scan::residual_map map;   // unmasked: see mask_unprintable
  std::array<char, RLE3_CAPACITY> rle3;
  std::size_t rle3_size = 0;

  std::span<const char> bit_bytes() const { return {bits.bits.data(), bits.size}; }
  std::span<const char> rle3_bytes() const { return {rle3.data(), rle3_size}; }
};

// The scanning stage of encode_screen alone: its cells, bits and map.
// Changes: `cells`, `bits` and `map`.
void scan_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                 scan::cell_buffer& cells, scan::bit_stream& bits, scan::residual_map& map);

// Runs the whole encoder on a colour plane and a character plane as they
// were read from "colors.bin" and "screen.bin": only their first CELL_COUNT
// bytes count, a short colour plane leaves the cells behind it empty, and a
// short character plane leaves the cells behind it as the colour passes left
// them. Any sizes and byte values are accepted.
// Changes: every member of `out`.
void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   encoded_screen& out);

// encode_screen, telling also where each bit of the stream came from.
// Changes: every member of `out`, and `origins`.
void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   encoded_screen& out, scan::bit_origins& origins);

// Replaces every byte of `map` outside printable ASCII (0x20 to 0x7E) by
// '?', keeping the line ends: what a terminal is shown, so that a cell value
// can neither send it control sequences nor break the grid (218 renders as
// a line feed, 235 as an escape).
// Changes: `map`.
void mask_unprintable(scan::residual_map& map);

// -- The pair of files -------------------------------------------------------

// True when `rle3` is the run code of `bits`: it decodes to exactly `bits`,
// a bit stream no longer than a screen's (MAX_BITS). What proves that the
// encoder's two files agree. Not re-entrant: it decodes into a buffer of
// its own.
bool rle3_codes_bits(std::span<const char> bits, std::span<const char> rle3);

// -- Loading ------------------------------------------------------------------

// The two planes as the encoder loads them: the first CELL_COUNT bytes of
// each; behind a short colour plane empty cells, behind a short character
// plane what the colour passes left there.
struct loaded_planes {
  std::array<std::uint8_t, scan::CELL_COUNT> colors{};
  std::array<std::uint8_t, scan::CELL_COUNT> characters{};
  std::size_t screen_size = 0;  // the character cells that came from "screen.bin"
};

// Changes: `out`.
void load_planes(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                 loaded_planes& out);

// -- Verifying -----------------------------------------------------------------

enum class verdict {
  match,      // "rle3" codes exactly these planes
  mismatch,   // it decodes, but to another screen
  malformed,  // it is no run code stream of a screen
};

struct verification {
  verdict outcome = verdict::match;
  runcode::decode_result decoded;  // the bits and codes, or why decoding failed
  loaded_planes planes;            // once decoded: the planes checked against
  scan::replayed_screen replayed;  // once decoded: what the replay rebuilt
  char message[256] = {};          // for a mismatch or a malformed stream
};

// Decodes `rle3` into `bits`, at most scan::MAX_BITS of them: a longer
// stream is no screen's. Changes: `bits`.
runcode::decode_result decode_screen_bits(std::span<const char> rle3, scan::bit_stream& bits);

// Writes into `message` where and why `decoded`, the failed decoding of
// `rle3`, failed: that `rle3` is empty, or the offset, counted from 0, of
// the code cut short or too long, or of the bad byte, which it names (as in
// "a line feed (0x0a)") and says when it is the last.
// Requires: decoded.status is not ok; message.size() >= 1.
// Changes: `message`, which holds the text ended by '\0', cut short when it
// does not fit.
void describe_decode_failure(const runcode::decode_result& decoded, std::span<const char> rle3,
                             std::span<char> message);

// Checks that `rle3` is what the encoder writes for the colour plane
// `colors` and the character plane `screen`, both taken as the encoder
// loads them. On a mismatch the message names the first bit of the decoded
// stream that the planes contradict, with its pass, its cell, what the cell
// holds and what the bit says, and the code of `rle3` that holds the bit by
// its byte offsets; or it says that the stream has too few bits for the
// planes, and which code it ends with, or too many, and which code holds
// the first bit too many. Offsets, bits and cells count from 0.
// Changes: `out`, and `bits`, which receives the decoded stream.
void verify_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   std::span<const char> rle3, scan::bit_stream& bits, verification& out);

// -- The report of a match ------------------------------------------------------

struct pass_report {
  int pass = 0;             // 1 to 14 colour, 15 character
  bool color_plane = true;  // else the character plane
  std::int32_t target = 0;
  std::int32_t stride = 0;
  std::size_t bits = 0;  // the bits it wrote
  std::size_t ones = 0;  // its '1's: the cells it took or marked
  // The size of the "rle3" of the bits of passes 1 to k less that of passes
  // 1 to k - 1, the first counted from nothing, so that the passes add up
  // to the size of "rle3". Negative when the pass makes a run longer and the
  // code map gives the longer run the shorter code.
  std::int64_t rle3_bits = 0;
};

// The pass map's symbol for each colour pass, 1 to 14.
inline constexpr std::string_view PASS_SYMBOLS = "123456789abcde";
static_assert(PASS_SYMBOLS.size() == scan::COLOR_PASS_COUNT);

// The pass map's character for a colour cell: '.' for an empty one, else
// the symbol of the pass that took it, or '-' for pass 0, none.
constexpr char pass_map_symbol(bool empty, int pass) {
  return empty ? '.' : pass == 0 ? '-' : PASS_SYMBOLS[static_cast<std::size_t>(pass - 1)];
}

// The pass map as JSON's "pass_map": 25 strings of 40 symbols, one a line,
// as the report and the advice both write it.
void add_pass_map_json(
    text_builder& json,
    const std::array<std::array<char, scan::COLUMN_COUNT>, scan::ROW_COUNT>& map);

struct screen_report {
  std::size_t bits = 0;
  std::size_t codes = 0;
  std::size_t rle3_bits = 0;
  std::size_t left = 0;  // non-empty colour cells that no pass took
  std::array<pass_report, scan::PASS_COUNT> passes;
  // The pass that took each colour cell, as pass_map_symbol tells it.
  std::array<std::array<char, scan::COLUMN_COUNT>, scan::ROW_COUNT> pass_map;
};

// Gathers the report of a match from what verify_screen found; the sizes
// of the prefixes come from one walk over the runs of `bits`.
// Requires: verified.outcome == verdict::match, `bits` the stream it decoded.
// Changes: `out`.
void report_screen(const verification& verified, std::span<const char> bits, screen_report& out);

// Room enough for either form of any report.
inline constexpr std::size_t REPORT_CAPACITY = 8192;

// The report as text to read at a glance: aligned columns under a header,
// each pass's share of "rle3" in percent, the totals, then the pass map.
// Returns: the bytes written, never more than out.size(): the report cut
// short when it does not fit, which it always does in REPORT_CAPACITY.
std::size_t format_report_text(const screen_report& report, std::span<char> out);

// The report as one JSON object: "bits", "codes", "rle3_bits", "left",
// "passes" (an object a pass: "pass", "plane" ("colors" or "screen"),
// "target", "stride", "bits", "ones", "rle3_bits") and "pass_map" (25
// strings). Returns: as format_report_text.
std::size_t format_report_json(const screen_report& report, std::span<char> out);

}  // namespace pipeline

#endif  // SCREEN_ENCODER_PIPELINE_PIPELINE_H

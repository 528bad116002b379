// The two pipelines in memory: the encoder's (the two planes in, "bits",
// the residual map and "rle3" out) and the decoder's (decodes "rle3",
// replays the passes and checks what they rebuild against the two planes),
// the decoder's report of what each pass wrote, and the advisor's what-ifs
// and cost map. They open no file and print nothing, so the programs, the tests, the fuzzers and
// the benchmarks all run the very same steps; text is built into buffers handed in.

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

// Replaces every byte of `map` outside printable ASCII (0x20 to 0x7E) by
// '?', keeping the line ends: what a terminal is shown, so that a cell value
// can neither send it control sequences nor break the grid (218 renders as
// a line feed, 235 as an escape).
// Changes: `map`.
void mask_unprintable(scan::residual_map& map);

// -- Verifying -----------------------------------------------------------------

enum class verdict {
  match,      // "rle3" codes exactly these planes
  mismatch,   // it decodes, but to another screen
  malformed,  // it is no run code stream of a screen
};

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

// -- Advice: what to change to make "rle3" smaller -------------------------------
//
// The advisor works out, for a screen, the size of "rle3" after each of
// some 16,000 changes of its colour plane: every cell to every colour 0 to
// 15, and every colour value a cell holds, all its cells at once, to each
// of 0 to 15. Every figure is the size that encode_screen gives for the
// changed planes. It also charges every bit of "rle3" to the cells whose
// bits it codes, and draws the charges as a cost map.
//
// Where each pass's walk is fixed (no SENTINEL_BYTE among colour cells 1 to
// 999) and the character plane does not depend on the colours (a whole
// "screen.bin"), a change of a cell from a colour taken by pass a to one
// taken by pass b touches only its own bits in passes min(a, b) to max(a,
// b) (a colour that no pass takes counts as 15, an empty cell as 0, and
// no colour pass is 0 or 15): a flip in the first, unless the cell is
// empty one way, then in each of the others a bit deleted, or inserted ('1'
// in pass b, '0' before it), at a place known from the base encoding.
// Only the runs around those bits and their codes change, so a what-if
// costs a few steps a changed bit; a recolouring that changes more bits
// than an encoding costs is coded again. Elsewhere each what-if is coded
// again.

// The colours that the what-ifs give cells: 0, which empties them, to 15.
inline constexpr int ADVICE_COLOR_COUNT = 16;
// Bytes to read of each input: a few more than CELL_COUNT, so that the
// size tells 1000, 1001, 1002 (a 2-byte header in front?) and longer apart.
inline constexpr std::size_t ADVICE_READ_SIZE = scan::CELL_COUNT + 3;

enum class advice_method {
  incremental,  // from the runs around the changed bits
  reencode,     // encode_screen again for each what-if
};

// One change that a what-if makes to the bit stream: a bit inserted,
// deleted or flipped.
struct bit_edit {
  std::uint32_t position;  // in the stream with its leading '0'
  std::uint8_t kind;       // an insert before it, a delete or a flip
  std::uint8_t bit;        // 0 or 1: the bit inserted or flipped to
};

// The encoding that the what-ifs start from, and what they are worked out
// with. Large (about 400 KiB): give it static storage.
struct advice_base {
  std::array<std::uint8_t, scan::CELL_COUNT> colors{};  // the colour plane as loaded
  std::array<std::uint8_t, scan::CELL_COUNT> screen{};  // "screen.bin" as read
  std::size_t screen_size = 0;                          // its bytes, at most CELL_COUNT
  advice_method method = advice_method::incremental;
  // No 0xFF among colour cells 1 to 999 and a whole character plane: the
  // what-ifs can be worked out from the runs.
  bool fixed = true;
  std::size_t rle3_bits = 0;
  std::size_t bit_count = 0;
  // The cell of each bit of the stream.
  std::array<std::uint16_t, scan::MAX_BITS> bit_cell;
  // The runs of the stream read with its leading '0': run j covers
  // positions [run_start[j], run_start[j + 1]), holds '0's for even j, and
  // its code and those before it take code_sizes_before[j + 1] characters.
  std::size_t run_count = 0;
  std::array<std::uint16_t, scan::MAX_BITS + 3> run_start;  // and one past all
  std::array<std::uint32_t, scan::MAX_BITS + 2> code_sizes_before;
  // The run of each position, and twice more the last run.
  std::array<std::uint16_t, scan::MAX_BITS + 3> run_of;
  // For the incremental method: where each colour pass's bits start in the
  // stream; where in the stream read with its leading '0' each pass has
  // each cell's bit, or would put it (before the bit of the next non-empty
  // cell of its walk): bit_position[cell][k]; and the cells of each colour
  // value in the order of each pass's walk (cells value_start[v] ..
  // value_start[v + 1] of cells_by_value[k] hold value v).
  std::array<std::size_t, scan::PASS_COUNT + 1> pass_start{};
  std::array<std::array<std::uint16_t, scan::COLOR_PASS_COUNT + 1>, scan::CELL_COUNT> bit_position;
  std::array<std::array<std::uint16_t, scan::CELL_COUNT>, scan::COLOR_PASS_COUNT + 1>
      cells_by_value;
  std::array<std::uint16_t, 257> value_start{};
  // Scratch of the what-ifs.
  std::array<bit_edit, scan::COLOR_PASS_COUNT * scan::CELL_COUNT> edits;
  std::array<std::uint8_t, scan::CELL_COUNT> changed;
  encoded_screen encoded;
};

// Encodes the colour plane `colors` (whole, as loaded) with the character
// plane read as `screen` (only its first CELL_COUNT bytes count; behind a
// short one the cells keep what the colour passes left), and prepares the
// what-ifs on it: incremental where the walks are fixed and `screen` is
// whole, by coding again elsewhere, or always when `method` says reencode.
// Changes: `base`.
void prepare_advice(const std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                    std::span<const std::uint8_t> screen, advice_method method, advice_base& base);

// The size of "rle3" if cell `cell` held `to`, the rest as in `base`.
// Requires: prepare_advice(base); cell < CELL_COUNT; `to` is not
// SENTINEL_BYTE unless `cell` is 0. Changes: base's scratch.
std::size_t size_with_cell(advice_base& base, std::size_t cell, std::uint8_t to);

// The size of "rle3" if every cell holding `from` held `to`.
// Requires: prepare_advice(base); `to` is not SENTINEL_BYTE, or `from` is
// held by no cell but cell 0. Changes: base's scratch.
std::size_t size_with_recoloring(advice_base& base, std::uint8_t from, std::uint8_t to);

// Each cell's charge: each code of "rle3" shared evenly among the
// characters of the run it codes, the leading '0' counting as a character
// of the first run and its share going to the stream's first bit; a cell is
// charged the shares of its bits in all 15 passes. So the charges add up to
// the size of "rle3", but for an empty stream, whose one code "1" has no
// bit to be charged to. Exact up to the rounding of doubles.
// Requires: prepare_advice(base). Changes: `charges`.
void charge_cells(const advice_base& base, std::array<double, scan::CELL_COUNT>& charges);

// A charge rounded to the nearest whole bit, halves up; a sum of shares
// that should be a half and comes out a hair below it rounds up too.
std::int64_t round_charge(double charge);

// A colour recoloured in --try.
struct color_change {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};
inline constexpr std::size_t MAX_TRIED = 256;  // each value at most once

// The entries of the lists, plain so that their long arrays cost nothing
// to make.
struct recoloring {
  std::uint8_t from;
  std::uint8_t to;
  std::size_t cells;  // that hold `from`
  std::size_t rle3_bits;
  std::int64_t saves;  // bits
};

struct cell_change {
  std::size_t cell;
  std::uint8_t from;
  std::uint8_t to;
  std::size_t rle3_bits;
  std::int64_t saves;
};

inline constexpr std::size_t MAX_RECOLORINGS = 256 * ADVICE_COLOR_COUNT;
inline constexpr std::size_t MAX_CELL_CHANGES = scan::CELL_COUNT * ADVICE_COLOR_COUNT;
inline constexpr std::size_t MAX_NOTES = 4;
inline constexpr std::size_t NOTE_SIZE = 200;

// All the advice on one screen.
struct screen_advice {
  std::size_t rle3_bits = 0;  // of the screen advised on, after the tried changes
  // What the input sizes mean, one note a line, with no line end.
  std::array<std::array<char, NOTE_SIZE>, MAX_NOTES> notes{};
  std::size_t note_count = 0;
  // --try: the changes, all at once, and the size before them.
  std::array<color_change, MAX_TRIED> tried{};
  std::size_t tried_count = 0;
  std::size_t rle3_bits_before = 0;
  // The what-ifs that save at least a bit: how many, and the best `top` of
  // each kind, best first; ties by from then to, and by cell then to.
  std::size_t saving_recolorings = 0;
  std::size_t recoloring_count = 0;
  std::array<recoloring, MAX_RECOLORINGS> recolorings;
  std::size_t saving_cell_changes = 0;
  std::size_t cell_change_count = 0;
  std::array<cell_change, MAX_CELL_CHANGES> cell_changes;
  std::array<double, scan::CELL_COUNT> charges{};
  std::array<bool, scan::CELL_COUNT> has_bits{};  // the cell yields a bit
  // As screen_report's, from the colour each cell holds.
  std::array<std::array<char, scan::COLUMN_COUNT>, scan::ROW_COUNT> pass_map;
};

// The advice on the screen of `colors` and `screen`, as read from
// "colors.bin" and "screen.bin" (ADVICE_READ_SIZE bytes at most: a size
// above 1002 means a longer file), with the changes of `tried` applied
// first, all at once.
// Requires: `tried` names each `from` at most once; tried.size() <=
// MAX_TRIED. Changes: `base` and `out`.
void advise_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   std::span<const color_change> tried, std::size_t top, advice_method method,
                   advice_base& base, screen_advice& out);

// The bytes of `bits` bits packed eight to a byte, as a designer counts
// the size of "rle3", which holds one character a bit.
constexpr std::size_t packed_bytes(std::size_t bits) { return (bits + 7) / 8; }

// Room enough for any form of advice whose lists hold `top` entries each.
constexpr std::size_t advice_capacity(std::size_t top) { return 256 * 1024 + 256 * top; }

// The advice as text: the size now (and before --try), the notes, the two
// lists and the cost map. Returns: the bytes written, never more than
// out.size().
std::size_t format_advice_text(const screen_advice& advice, std::span<char> out);

// The advice as one JSON object: "rle3_bits", "rle3_bytes", "notes",
// "recolorings", "cell_changes", "charges", "pass_map", and with --try
// "tried". Returns: as format_advice_text.
std::size_t format_advice_json(const screen_advice& advice, std::span<char> out);

// The cost map as an SVG picture: the 40 x 25 cells filled on a heat scale
// by their charge, each taken cell with its pass symbol, a legend, and the
// totals in the title. Returns: as format_advice_text.
std::size_t format_advice_svg(const screen_advice& advice, std::span<char> out);

}  // namespace pipeline

#endif  // SCREEN_ENCODER_PIPELINE_PIPELINE_H

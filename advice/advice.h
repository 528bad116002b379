// The advisor's work in memory: what to change in a screen's colour plane
// to make its "rle3" smaller, worked out exactly.
//
// For a screen it works out the size of "rle3" after each of some 16,000
// changes of its colour plane: every cell to every colour 0 to 15, and
// every colour value a cell holds, all its cells at once, to each of 0 to
// 15. Every figure is the size that pipeline::encode_screen gives for the
// changed planes. It also works out the swaps of two colours and, told
// which characters draw no ink, which changes keep the look and the
// recolourings of the blank cells alone; it carries changes out as a plan
// of the best change step by step, or searches the blank cells' colours
// by a local search (--optimize). It charges every bit of "rle3" to the cells whose bits it
// codes, and draws the charges as a cost map, as text, JSON or an SVG
// picture. Like the pipelines it opens no file and prints nothing.
//
// How a what-if is worked out. A pass's walk is the table walk of its
// stride with the cells holding SENTINEL_BYTE stepped over (cell 0 always
// first), and with m such cells among 1 to 999 its last m visits go round
// again. A visit after a cell's first yields a bit only for a cell that
// the pass meets but does not take, and that bit is a '0'. So each pass
// writes, in order, one bit for each cell it meets first, then a block of
// '0's for its later visits: a change of a cell's colour flips, inserts or
// deletes its own first bit in each pass whose meeting it changes, at a
// place known from the base encoding, and makes that pass's block of '0's
// longer or shorter by the cell's later visits. Where the change makes the
// cell a stop of the walk or no longer one (to or from SENTINEL_BYTE), the
// block takes the length that the cycle with the cell put in or taken out
// gives. The character pass is one more pass, changed only for the cells
// behind a short "screen.bin", which hold what the colour passes left.
// Only the runs around the changed bits and their codes change, so a
// what-if costs a few steps a changed bit, and a block of '0's one step.
// The 16 what-ifs of one cell share their work: most of their edits only
// lengthen or shorten a run, and the edits of targets taken by later (or
// earlier) passes begin (or end) alike. A recolouring or a swap that
// changes more bits a pass than coding a pass costs has the passes it
// touches coded again, the rest of the stream kept; one that puts cells
// into the walks' cycle all at once, or takes them out, is coded whole.

#ifndef SCREEN_ENCODER_ADVICE_ADVICE_H
#define SCREEN_ENCODER_ADVICE_ADVICE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pipeline.h"
#include "scan.h"

namespace advice {

// The colours that the what-ifs give cells: 0, which empties them, to 15.
inline constexpr int ADVICE_COLOR_COUNT = 16;
// Bytes to keep of each input: all the encoder reads, and a few more.
inline constexpr std::size_t ADVICE_READ_SIZE = scan::CELL_COUNT + 3;

enum class advice_method {
  incremental,  // from the runs around the changed bits
  reencode,     // encode_screen again for each what-if
};

// One change that a what-if makes to the bit stream: `count` bits
// inserted or deleted, or one bit flipped.
struct bit_edit {
  std::uint32_t position;  // in the stream with its leading '0'
  std::uint8_t kind;       // an insert before it, a delete from it or a flip
  std::uint8_t bit;        // 0 or 1: the bits inserted or flipped to
  std::uint16_t count;     // bits inserted or deleted, all within one run; 1 for a flip
};

// The passes counted as the stream orders them: 1 to 14 colour, 15 the
// character pass.
inline constexpr int ADVICE_PASSES = scan::PASS_COUNT;

// The encoding that the what-ifs start from, and the tables they are
// worked out with: made by prepare_advice and only read after it, so that
// any number of what-ifs can run on one base. Large (about 500 KiB): give
// it static storage.
struct advice_base {
  std::array<std::uint8_t, scan::CELL_COUNT> colors{};      // the colour plane as loaded
  std::array<std::uint8_t, scan::CELL_COUNT> screen{};      // "screen.bin" as read
  std::array<std::uint8_t, scan::CELL_COUNT> characters{};  // the character plane as loaded
  std::size_t screen_size = 0;                              // its bytes, at most CELL_COUNT
  advice_method method = advice_method::incremental;
  std::size_t rle3_bits = 0;
  std::size_t bit_count = 0;
  pipeline::encoded_screen encoded;  // the base encoding
  // The cell of each bit of the stream, and where each pass's bits start.
  scan::bit_origins origins;
  // The runs of the stream read with its leading '0': run j covers
  // positions [run_start[j], run_start[j + 1]), holds '0's for even j, and
  // its code and those before it take code_sizes_before[j + 1] characters.
  std::size_t run_count = 0;
  std::array<std::uint16_t, scan::MAX_BITS + 3> run_start;  // and one past all
  std::array<std::uint32_t, scan::MAX_BITS + 2> code_sizes_before;
  // The run of each position, and twice more the last run.
  std::array<std::uint16_t, scan::MAX_BITS + 3> run_of;

  // For the incremental method, for each pass k (1 to 15):
  // - where in the stream read with its leading '0' the pass has each
  //   cell's first bit, or would put it (before the first bit of the next
  //   cell of its walk that has one): bit_position[cell][k];
  // - the cells in the order of its table walk grouped by colour value
  //   (cells value_start[k][v] .. value_start[k][v + 1] - 1 of
  //   cells_by_value[k] hold v; for the character pass only the cells
  //   behind "screen.bin", the rest under 256);
  // - its walk's cycle: the stops in the order the later visits take them
  //   (cell 0 first when it is one), cycle_size[k] of them, and each cell's
  //   place in it, or where it would go: cycle_place[k][cell];
  //   zeros_before[k][i], the cells among the first i that yield a '0' at
  //   each visit; later_visit_count[k], the later visits (the plane's
  //   SENTINEL_BYTE cells among 1 to 999), each cell's share of them
  //   (later_visits[k][cell]) and each colour value's (later_by_value);
  // - later_zeros[k], the '0's of its block.
  std::array<std::array<std::uint16_t, ADVICE_PASSES + 1>, scan::CELL_COUNT> bit_position;
  std::array<std::array<std::uint16_t, scan::CELL_COUNT>, ADVICE_PASSES + 1> cells_by_value;
  // Each cell's place in each pass's table walk: walk_index[k][cell].
  std::array<std::array<std::uint16_t, scan::CELL_COUNT>, ADVICE_PASSES + 1> walk_index;
  std::array<std::array<std::uint16_t, 258>, ADVICE_PASSES + 1> value_start{};
  std::array<std::array<std::uint16_t, scan::CELL_COUNT>, ADVICE_PASSES + 1> cycle_place;
  std::array<std::array<std::uint16_t, scan::CELL_COUNT + 1>, ADVICE_PASSES + 1> zeros_before;
  std::array<std::array<std::uint16_t, scan::CELL_COUNT>, ADVICE_PASSES + 1> later_visits;
  std::array<std::array<std::uint16_t, 257>, ADVICE_PASSES + 1> later_by_value{};
  std::array<std::size_t, ADVICE_PASSES + 1> cycle_size{};
  std::array<std::size_t, ADVICE_PASSES + 1> later_visit_count{};
  std::array<std::size_t, ADVICE_PASSES + 1> later_zeros{};
  bool has_later_visits = false;  // in any pass: a SENTINEL_BYTE among cells 1 to 999
  // The walks of the passes over the base planes, which every what-if that
  // moves no SENTINEL_BYTE keeps: for coding a few passes again.
  scan::color_walks color_walks;
  scan::walk character_walk;
};

// The working memory of a what-if: the edits it makes to the stream and,
// where it codes the screen again, the changed plane and its encoding.
// Large (about 300 KiB): give it static storage. A what-if leaves nothing
// in it that the next one reads.
struct what_if_scratch {
  std::array<bit_edit, (ADVICE_PASSES + 1) * scan::CELL_COUNT> edits;
  std::array<std::uint8_t, scan::CELL_COUNT> changed;
  pipeline::encoded_screen encoded;
  // --optimize's: what each colour of each cell adds to the size, and the
  // planes of a move and of a descent.
  std::array<std::array<std::int32_t, ADVICE_COLOR_COUNT>, scan::CELL_COUNT> cell_costs;
  std::array<std::uint8_t, scan::CELL_COUNT> move_colors;
  std::array<std::uint8_t, scan::CELL_COUNT> descent_colors;
  // Each recolouring's size, for the blank recolourings that change the
  // same cells.
  std::array<std::array<std::uint32_t, ADVICE_COLOR_COUNT>, 256> recoloring_sizes;
};

// Encodes the colour plane `colors` (whole, as loaded) with the character
// plane read as `screen` (only its first CELL_COUNT bytes count; behind a
// short one the cells keep what the colour passes left), and prepares the
// what-ifs on it: incremental, or by coding again when `method` says
// reencode.
// Changes: `base`.
void prepare_advice(const std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                    std::span<const std::uint8_t> screen, advice_method method, advice_base& base);

// The size of "rle3" if cell `cell` held `to` (any value, SENTINEL_BYTE
// too), the rest as in `base`.
// Requires: prepare_advice(base); cell < CELL_COUNT. Changes: `scratch`.
std::size_t size_with_cell(const advice_base& base, what_if_scratch& scratch, std::size_t cell,
                           std::uint8_t to);

// size_with_cell for every colour 0 to 15 at once: sizes[to], the base's
// size for the colour the cell holds. Cheaper than each alone.
// Requires: prepare_advice(base); cell < CELL_COUNT. Changes: `sizes`,
// `scratch`.
void sizes_with_cell(const advice_base& base, what_if_scratch& scratch, std::size_t cell,
                     std::array<std::size_t, ADVICE_COLOR_COUNT>& sizes);

// The size of "rle3" if every cell holding `from` held `to` (any value; a
// recolouring to SENTINEL_BYTE is coded again).
// Requires: prepare_advice(base). Changes: `scratch`.
std::size_t size_with_recoloring(const advice_base& base, what_if_scratch& scratch,
                                 std::uint8_t from, std::uint8_t to);

// The size of "rle3" if every cell c held map[colors[c]], or, with a
// mask, every cell c for which mask[c] holds. The cells' changes are worked
// out from the runs all at once, so that a swap is one what-if.
// Requires: prepare_advice(base). Changes: `scratch`.
std::size_t size_with_map(const advice_base& base, what_if_scratch& scratch,
                          const std::array<std::uint8_t, 256>& map,
                          const std::array<bool, scan::CELL_COUNT>* mask = nullptr);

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

// A cell set in --try (@C=B).
struct cell_setting {
  std::uint16_t cell = 0;
  std::uint8_t to = 0;
};
inline constexpr std::size_t MAX_TRIED_CELLS = scan::CELL_COUNT;  // each cell at most once

// The size of "rle3" if each cell of `cells` held its `to` (any value), the
// rest as in `base`: a few cells changed together.
// Requires: prepare_advice(base); at most MAX_SET_CELLS cells, each named
// once. Changes: `scratch`.
inline constexpr std::size_t MAX_SET_CELLS = 16;
std::size_t size_with_cells(const advice_base& base, what_if_scratch& scratch,
                            std::span<const cell_setting> cells);

// The --try grammar: changes separated by commas, each "A=B" (every cell
// of colour value A given B, both 0 to 255) or "@C=B" (cell C, 0 to 999,
// given B), a value or a cell named at most once.
struct try_error {
  enum class kind {
    none,
    bad_change,     // `item` is no change A=B of two values from 0 to 255
    bad_cell,       // `item` is no cell change @C=B
    changed_twice,  // colour `repeated` is changed twice
    set_twice,      // cell `repeated` is set twice
  };
  kind what = kind::none;
  std::string_view item;
  std::size_t repeated = 0;
};

// Reads `list` into `changes` and `cells` (room for MAX_TRIED and
// MAX_TRIED_CELLS, which no list can pass, as each value and cell comes at
// most once), setting the counts. Returns: true; or false, with what is
// wrong in `error`.
bool parse_try_list(std::string_view list, std::span<color_change> changes,
                    std::size_t& change_count, std::span<cell_setting> cells,
                    std::size_t& cell_count, try_error& error);

// One change in --try's syntax, "A=B" or "@C=B", added to `text`.
void add_try_change(pipeline::text_builder& text, const color_change& change);
void add_try_cell(pipeline::text_builder& text, std::size_t cell, std::uint8_t to);

// The entries of the lists, plain so that their long arrays cost nothing
// to make. A change keeps the look when it changes the colour of blank
// cells only (see advice_request::blank_codes).
struct recoloring {
  std::uint8_t from;
  std::uint8_t to;
  std::size_t cells;  // that change: all that hold `from`, or its blank ones
  std::size_t rle3_bits;
  std::int64_t saves;  // bits
  bool keeps_look;
};

struct cell_change {
  std::size_t cell;
  std::uint8_t from;
  std::uint8_t to;
  std::size_t rle3_bits;
  std::int64_t saves;
  bool keeps_look;
};

// Colour values a and b, a < b, exchanged in every cell.
struct color_swap {
  std::uint8_t a;
  std::uint8_t b;
  std::size_t rle3_bits;
  std::int64_t saves;
  bool keeps_look;
};

// One step of a plan: a recolouring, a blank recolouring or a cell change.
enum class step_kind : std::uint8_t { recoloring, blank_recoloring, cell };
struct plan_step {
  step_kind kind;
  std::uint8_t from;
  std::uint8_t to;
  std::size_t cell;   // for a cell change
  std::size_t cells;  // the cells it changes
  std::size_t rle3_bits;
  std::int64_t saves;
  bool keeps_look;  // it changes blank cells only
};

inline constexpr std::size_t MAX_RECOLORINGS = 256 * ADVICE_COLOR_COUNT;
inline constexpr std::size_t MAX_CELL_CHANGES = scan::CELL_COUNT * ADVICE_COLOR_COUNT;
inline constexpr std::size_t MAX_SWAPS = ADVICE_COLOR_COUNT * (ADVICE_COLOR_COUNT - 1) / 2;
inline constexpr std::size_t MAX_PLAN_STEPS = 1000;
// A --try argument for any plane: the whole-colour maps, then a cell
// setting ("@999=15,") for every cell.
inline constexpr std::size_t PLAN_TRY_SIZE = MAX_TRIED * 8 + scan::CELL_COUNT * 8;
inline constexpr std::size_t MAX_NOTES = 4;
inline constexpr std::size_t NOTE_SIZE = 256;

// What the advisor is asked for.
struct advice_request {
  // --try: whole colours, all at once on the plane as read, then cells.
  std::span<const color_change> tried;
  std::span<const cell_setting> tried_cells;
  std::size_t top = 10;  // the entries of each list
  advice_method method = advice_method::incremental;
  // --blank: the character codes that draw no ink. A cell is blank when
  // its byte of "screen.bin" is one of them; a cell behind a short
  // "screen.bin" is not.
  bool blank_given = false;
  std::array<bool, 256> blank_codes{};
  bool keep_look = false;      // --keep-look: only changes that keep the look
  std::size_t plan_steps = 0;  // --plan N
  bool optimize = false;       // --optimize: better colours for the blank cells
};

// Reads a list of character codes as --blank takes it, codes from 0 to
// 255 and ranges A-B of them, separated by commas ("32" or "32,96-127"),
// setting codes[c] for each code c it names. Returns: true; or false, with
// `bad` the first item that is no code nor range, and `codes` as it was.
bool parse_blank_codes(std::string_view list, std::array<bool, 256>& codes, std::string_view& bad);

// All the advice on one screen.
struct screen_advice {
  std::size_t rle3_bits = 0;  // of the screen advised on, after --try, --plan or --optimize
  // What the input sizes mean, one note a line, with no line end.
  std::array<std::array<char, NOTE_SIZE>, MAX_NOTES> notes{};
  std::size_t note_count = 0;
  // --try: the changes, and the size before them.
  std::array<color_change, MAX_TRIED> tried{};
  std::size_t tried_count = 0;
  std::array<cell_setting, MAX_TRIED_CELLS> tried_cells{};
  std::size_t tried_cell_count = 0;
  std::size_t rle3_bits_before = 0;
  bool blank_given = false;
  bool keep_look = false;
  // The what-ifs that save at least a bit: how many, and the best `top` of
  // each kind, best first; ties by from then to, by cell then to, by a
  // then b. With keep_look only those that keep the look.
  std::size_t saving_recolorings = 0;
  std::size_t recoloring_count = 0;
  std::array<recoloring, MAX_RECOLORINGS> recolorings;
  std::size_t saving_blank_recolorings = 0;
  std::size_t blank_recoloring_count = 0;
  std::array<recoloring, MAX_RECOLORINGS> blank_recolorings;
  std::size_t saving_swaps = 0;
  std::size_t swap_count = 0;
  std::array<color_swap, MAX_SWAPS> swaps;
  std::size_t saving_cell_changes = 0;
  std::size_t cell_change_count = 0;
  std::array<cell_change, MAX_CELL_CHANGES> cell_changes;
  // --plan: its steps and a --try argument that makes the planned plane at
  // once; rle3_bits_before_plan the size it started from.
  std::size_t plan_asked = 0;
  std::size_t plan_count = 0;
  std::array<plan_step, MAX_PLAN_STEPS> plan;
  std::size_t rle3_bits_before_plan = 0;
  std::array<char, PLAN_TRY_SIZE> plan_try{};
  std::size_t plan_try_size = 0;
  // --optimize: the size before and after, and the cells it changed.
  bool optimized = false;
  std::size_t rle3_bits_before_optimize = 0;
  std::size_t optimize_cells_changed = 0;
  // Every blank cell one value: the best such value and its size; and
  // the start the result descends from: a value 0 to 15 (every blank cell
  // that value) or ADVICE_COLOR_COUNT (the plane as it was).
  std::uint8_t optimize_one_value = 0;
  std::size_t rle3_bits_one_value = 0;
  int optimize_start = ADVICE_COLOR_COUNT;
  std::array<double, scan::CELL_COUNT> charges{};
  std::array<bool, scan::CELL_COUNT> has_bits{};  // the cell yields a bit
  // As screen_report's, from the colour each cell holds.
  std::array<std::array<char, scan::COLUMN_COUNT>, scan::ROW_COUNT> pass_map;
  // The screen advised on: its two planes as the encoder loads them, and
  // how many character cells came from "screen.bin"; which cells are blank.
  std::array<std::uint8_t, scan::CELL_COUNT> colors{};
  std::array<std::uint8_t, scan::CELL_COUNT> characters{};
  std::size_t screen_size = 0;
  std::array<bool, scan::CELL_COUNT> blank{};
  // Each cell's best single change: the colour that saves the most (the
  // lowest of equals) and the bits it saves; best_saves 0 where none saves.
  std::array<std::uint8_t, scan::CELL_COUNT> best_to{};
  std::array<std::int64_t, scan::CELL_COUNT> best_saves{};
};

// The two inputs as the advisor reads them: the first ADVICE_READ_SIZE
// bytes at most of "colors.bin" and "screen.bin", and each file's whole
// size, which the notes tell.
struct screen_files {
  std::span<const std::uint8_t> colors;
  std::span<const std::uint8_t> screen;
  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
};

// Planes held whole: files of just their sizes.
inline screen_files files_of(std::span<const std::uint8_t> colors,
                             std::span<const std::uint8_t> screen) {
  return {colors, screen, colors.size(), screen.size()};
}

// The advice on the screen of `files`: the changes of --try applied first,
// then --plan's or --optimize's, and the lists on the screen they leave.
// Requires: request.tried names each `from` at most once and
// request.tried_cells each cell at most once, within their MAX_ sizes;
// plan_steps <= MAX_PLAN_STEPS; not both plan_steps and optimize; keep_look
// and optimize only with blank_given. Changes: `base`, `scratch` and
// `out`. It keeps nothing of its own between calls: calls with their own
// base, scratch and out may run at once.
void advise_screen(const screen_files& files, const advice_request& request, advice_base& base,
                   what_if_scratch& scratch, screen_advice& out);

// The most that any one change of the advice saves: a recolouring, a
// blank recolouring, a swap or a cell's best change, of all of them that
// save, listed or not; with `keeping_look` only of those that keep the look.
std::int64_t best_saving(const screen_advice& advice, bool keeping_look);

// --plan: up to request.plan_steps steps on the colour plane `colors`
// (with the character plane read as `screen` and the blank cells `blank`),
// each the single change that saves the most on the plane the steps before
// left: a recolouring, a blank recolouring (with blank_given) or a cell
// change, with keep_look only those that keep the look. Ties: a recolouring
// before a blank recolouring before a cell change, then by from (or cell),
// then to. A change that undoes a step (a cell set back to what it held
// before the step that last changed it, a colour recoloured back) is taken
// only where it saves more than that step did and more than any other.
// Stops early when nothing saves. Records the steps, the size
// before them and a --try argument for the planned plane (after the tried
// changes of `out`) in `out`.
// Changes: `colors`, to the planned plane; `base`, `scratch` and `out`'s
// plan members.
void plan_changes(std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                  std::span<const std::uint8_t> screen,
                  const std::array<bool, scan::CELL_COUNT>& blank, const advice_request& request,
                  advice_base& base, what_if_scratch& scratch, screen_advice& out);

// --optimize: colours of the blank cells of `colors` that make "rle3"
// smaller, by a local search of exact what-ifs. It starts from the smaller
// of the plane as it is and the best plane with every blank cell one value
// (0 to 15, the lowest of equals), and takes, while one saves: the best
// colour of each blank cell in turn; where none saves, the best of the
// blank recolourings (the blank cells of a value to any of 0 to 15), the
// swaps of two colours in the blank cells, and the runs along a row or a
// colour pass's walk (stepping over the cells that show and that the pass
// does not meet, which yield it no bit) of 2 to 8 blank cells that each
// could take a colour alone at no cost, given it together (the longest
// such run from where one begins). It ends where none of these saves a bit. Records the sizes
// before, after and with the best one value, the start, and the cells
// changed in `out`. Each what-if is worked out by `method`.
// Changes: `colors`, to the optimized plane; `base`, `scratch` and `out`'s
// optimize members.
void optimize_blanks(std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                     std::span<const std::uint8_t> screen,
                     const std::array<bool, scan::CELL_COUNT>& blank, advice_method method,
                     advice_base& base, what_if_scratch& scratch, screen_advice& out);

// The bytes of `bits` bits packed eight to a byte, as a designer counts
// the size of "rle3", which holds one character a bit.
constexpr std::size_t packed_bytes(std::size_t bits) { return (bits + 7) / 8; }

// Room enough for any form of advice whose lists hold `top` entries each.
constexpr std::size_t advice_capacity(std::size_t top) { return 640 * 1024 + 256 * top; }

// The advice as text: the size now (and before --try, with the plan's
// steps or what --optimize did), the notes, the lists of recolourings,
// blank recolourings (with --blank), swaps and single-cell changes, the
// same entries as the JSON's, and the cost map. Returns: the bytes
// written, never more than out.size().
std::size_t format_advice_text(const screen_advice& advice, std::span<char> out);

// The advice as one JSON object: "rle3_bits", "rle3_bytes", "notes", the
// totals, "recolorings", "swaps", "cell_changes", "charges", "pass_map";
// with --try "tried", with --plan "plan" and "plan_try", with --optimize
// "optimized", with --blank "keeps_look" on each change and
// "blank_recolorings". Returns: as format_advice_text.
std::size_t format_advice_json(const screen_advice& advice, std::span<char> out);

// The cost map as an SVG picture: the 40 x 25 cells filled on a heat scale
// by their charge, each showing its colour value, with a tooltip of what it
// holds, costs and could save, rulers of rows and columns, the best cell
// changes outlined, a legend whose every swatch holds exactly the charges
// its label bounds, the notes, and the totals in the title. The scale's top
// is `scale_top` bits when above 0 (charges above it in the hottest
// swatch), else the highest charge. Returns: as format_advice_text.
std::size_t format_advice_svg(const screen_advice& advice, std::span<char> out,
                              double scale_top = 0);

}  // namespace advice

#endif  // SCREEN_ENCODER_ADVICE_ADVICE_H

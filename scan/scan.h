// Plane scanning: the first stage of the screen encoder.
//
// It turns the colour plane and the character plane of a screen into the
// bit stream, the contents of the file "bits": 14 colour passes and one
// character pass, each along a stride walk over the cells, each writing a
// bit for every non-empty cell it meets. docs/format.md tells the format,
// pass by pass; this header holds its tables as the code's one copy, and
// the contracts of the walk, the passes, the residual map and the replay.
//
// Nothing here opens a file or prints: callers hand in the cells and the
// stream, and decide what to do with the results.

#ifndef SCREEN_ENCODER_SCAN_SCAN_H
#define SCREEN_ENCODER_SCAN_SCAN_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace scan {

inline constexpr int COLUMN_COUNT = 40;
inline constexpr int ROW_COUNT = 25;
inline constexpr int CELL_COUNT = COLUMN_COUNT * ROW_COUNT;  // 1000
inline constexpr int SENTINEL_COUNT = 2000;
inline constexpr std::uint8_t SENTINEL_BYTE = 0xFF;
inline constexpr std::int32_t MARKER_CODE = 95;
inline constexpr std::int32_t FALLBACK_STRIDE = 39;
inline constexpr int TABLE_SIZE = 16;
inline constexpr int COLOR_PASS_COUNT = 14;
// The passes counted from 1: colour passes 1 to 14, then the character pass.
inline constexpr int CHARACTER_PASS = COLOR_PASS_COUNT + 1;
inline constexpr int PASS_COUNT = CHARACTER_PASS;

// Each pass processes CELL_COUNT positions and writes at most one bit at
// each, so 14 colour passes and one character pass write at most this many.
inline constexpr std::size_t MAX_BITS = (COLOR_PASS_COUNT + 1) * CELL_COUNT;

// The bit characters of "bits".
inline constexpr char BIT_ZERO = '0';
inline constexpr char BIT_ONE = '1';

// The scan tables as they are stored: the layout that prepare_scan_tables()
// turns into the tables the passes use.
struct scan_tables {
  std::array<std::int32_t, TABLE_SIZE> color_order = {0, 6,  9, 8, 11, 1,  12, 15,
                                                      2, 13, 4, 3, 10, 14, 5,  7};
  // Entry i names the partner of color_order[i]; 0 means no swap.
  std::array<std::uint8_t, TABLE_SIZE> color_swaps = {0, 0, 5, 0, 8, 3, 8, 9,
                                                      8, 0, 0, 0, 0, 0, 0, 14};
  std::array<std::int32_t, TABLE_SIZE> strides = {974, 1,    39,  974, 1014, 1013, 974, 487,
                                                  513, 1013, 713, 437, 577,  974,  466, 1};
  std::int32_t walk_modulus = 1013;
};

// Every stride reduced modulo walk_modulus, with 0 replaced by
// FALLBACK_STRIDE, and the swaps of color_swaps applied in ascending order,
// each to the table as the earlier ones left it. Run by the compiler to make
// the tables below; applied twice it would reorder color_order again.
constexpr scan_tables prepare_scan_tables(scan_tables tables) {
  for (int i = 0; i < TABLE_SIZE; ++i) {
    // The remainder keeps the dividend's sign; every stored stride is
    // positive, so it lies in 0 .. walk_modulus - 1.
    tables.strides[i] %= tables.walk_modulus;
    // A stride of 0 would never leave cell 0.
    if (tables.strides[i] == 0) {
      tables.strides[i] = FALLBACK_STRIDE;
    }
    if (tables.color_swaps[i] != 0) {
      std::swap(tables.color_order[i], tables.color_order[tables.color_swaps[i]]);
    }
  }
  return tables;
}

// The prepared tables, made at compile time. color_order[1..14] are the
// colour passes' targets and strides[1..14] their strides; strides[0] is
// the character pass's. color_order[15] is the colour that no pass takes.
inline constexpr scan_tables SCAN_TABLES = prepare_scan_tables(scan_tables{});
inline constexpr const std::array<std::int32_t, TABLE_SIZE>& color_order = SCAN_TABLES.color_order;
inline constexpr const std::array<std::int32_t, TABLE_SIZE>& strides = SCAN_TABLES.strides;
inline constexpr std::int32_t walk_modulus = SCAN_TABLES.walk_modulus;
static_assert(walk_modulus > CELL_COUNT, "positions past the cells close the cycle");

// True when `n` has no divisor but 1 and itself.
constexpr bool is_prime(std::int32_t n) {
  if (n < 2) {
    return false;
  }
  for (std::int32_t d = 2; d <= n / d; ++d) {
    if (n % d == 0) {
      return false;
    }
  }
  return true;
}
// Only a prime modulus makes every stride below it step through all the
// positions before it comes back to 0.
static_assert(is_prime(walk_modulus), "every stride's walk must reach every cell");

// The colour pass that takes `value` (1 to 14), or 0 when no pass does: the
// colour color_order[15], any value above 15, and 0, which is empty.
constexpr int color_pass_of(std::int32_t value) {
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    if (color_order[k] == value) {
      return k;
    }
  }
  return 0;
}

// The one colour that no pass takes, which stays where it is: the last
// entry of the pass order.
inline constexpr std::uint8_t UNTAKEN_COLOR =
    static_cast<std::uint8_t>(color_order[TABLE_SIZE - 1]);

// What the colour passes leave in a cell of value `value`: 0 where a pass
// takes it, else the value itself (every cell but 0xFF is reached, and no
// pass takes 0xFF). Behind a short "screen.bin" the character plane holds
// it.
constexpr std::uint8_t left_by_color_passes(std::uint8_t value) {
  return color_pass_of(value) != 0 ? 0 : value;
}

// The cell buffer: the plane in cells 0 to CELL_COUNT - 1, then
// SENTINEL_COUNT bytes of SENTINEL_BYTE, which close the walk's cycle: every
// position from CELL_COUNT to walk_modulus - 1 is stepped over.
using cell_buffer = std::array<std::uint8_t, CELL_COUNT + SENTINEL_COUNT>;

// Sets every byte behind the cells to SENTINEL_BYTE.
constexpr void fill_sentinels(cell_buffer& cells) {
  std::fill(cells.begin() + CELL_COUNT, cells.end(), SENTINEL_BYTE);
}

// Copies `size` bytes of a plane into cells 0 to size - 1, keeping whatever
// the other cells hold (a short plane leaves the cells behind it as they
// were). Bytes after the first CELL_COUNT are ignored.
// Requires: `plane` holds `size` bytes.
// Changes: cells 0 to min(size, CELL_COUNT) - 1.
void load_plane(cell_buffer& cells, const std::uint8_t* plane, std::size_t size);

// The stride walk, as docs/format.md tells it: from cell 0, step by the
// stride modulo walk_modulus, stepping over SENTINEL_BYTE. As the modulus is
// prime and the stride below it, the steps go through every position once
// before they come back to 0: one lap of the cycle. So the positions of a
// lap that hold no SENTINEL_BYTE are the walk's stops, in order, lap after
// lap, and a lap is all a pass needs to know of the walk: however many
// cells hold SENTINEL_BYTE, a pass costs at most one lap and its CELL_COUNT
// visits. On a plane without SENTINEL_BYTE the first lap covers every cell;
// with m of them among cells 1 to 999, the last m positions of a pass go
// round again from the first stops. Should every position hold
// SENTINEL_BYTE, the walk has no stop to go to and stays on cell 0.
//
// The positions that a pass processes, in order: CELL_COUNT of them.
inline constexpr std::size_t WALK_SIZE = CELL_COUNT;
using walk = std::array<std::uint16_t, WALK_SIZE>;

// The passes and their replay take a walk's visits in groups of GROUP: a
// group that holds no cell of the pass's target costs one look-up a visit.
inline constexpr std::size_t GROUP = 8;
static_assert(WALK_SIZE % GROUP == 0, "a walk is whole groups");

// Sets `order` to the positions that a pass with `stride` processes over
// `cells`, in order, starting with cell 0 whatever it holds. The passes and
// their replay both walk by it, and the walk tables are made by it. As a
// pass never empties a cell that holds SENTINEL_BYTE, the order holds for
// the whole pass.
// Requires: 1 <= stride < walk_modulus; the bytes behind the cells hold
// SENTINEL_BYTE, so that no position past the cells is a stop.
// Changes: `order`.
constexpr void walk_order(const cell_buffer& cells, std::int32_t stride, walk& order) {
  const auto modulus = static_cast<std::size_t>(walk_modulus);
  const auto step = static_cast<std::size_t>(stride);
  // order[1..] takes the stops of one lap, from the first step on. The lap
  // ends back at 0, so cell 0 is its last stop unless it holds
  // SENTINEL_BYTE; a lap of more than WALK_SIZE - 1 stops is cut there.
  order[0] = 0;
  std::size_t lap_size = 0;
  std::size_t p = 0;
  do {
    // Both terms lie below the modulus, so one subtraction reduces the sum.
    p += step;
    if (p >= modulus) {
      p -= modulus;
    }
    if (cells[p] != SENTINEL_BYTE) {
      if (lap_size < WALK_SIZE - 1) {
        order[1 + lap_size] = static_cast<std::uint16_t>(p);
      }
      ++lap_size;
    }
  } while (p != 0);

  if (lap_size == 0) {
    std::fill(order.begin() + 1, order.end(), 0);  // no stop to go to
    return;
  }
  // Later laps repeat the first.
  for (std::size_t i = 1 + lap_size; i < WALK_SIZE; ++i) {
    order[i] = order[i - lap_size];
  }
}

// -- Walk tables --------------------------------------------------------------
//
// On a plane without SENTINEL_BYTE among cells 1 to CELL_COUNT - 1, a walk
// depends on its stride alone (cell 0 comes first whatever it holds, and a
// lap reaches it last, past the walk's end). So the walks of the passes'
// strides, one for each distinct stride, are made at compile time by
// walk_order, and the passes over such a plane read them instead of
// walking a lap.

// True when, over `cells`, the walk of every pass's stride is its table
// walk: no cell from 1 to CELL_COUNT - 1 holds SENTINEL_BYTE.
// Requires: the bytes behind the cells hold SENTINEL_BYTE (fill_sentinels).
bool walks_from_tables(const cell_buffer& cells);

// The table walk of `stride`: what walk_order gives for it over a plane for
// which walks_from_tables() holds. Null for a stride that no pass has.
const walk* table_walk(std::int32_t stride);

// The walk of a pass with `stride` over `cells`: its table walk when
// walks_from_tables(cells) holds and the tables have the stride, else the
// one walk_order makes in `scratch`.
// Requires: 1 <= stride < walk_modulus; the bytes behind the cells hold
// SENTINEL_BYTE. Returns: the walk, in the tables or in `scratch`.
const walk& pass_walk(const cell_buffer& cells, std::int32_t stride, walk& scratch);

// The walks of the 14 colour passes over a plane. A pass never empties a
// cell that holds SENTINEL_BYTE, nor makes one hold it, so every colour pass
// walks the plane as it was at the start, and passes of the same stride
// share one walk.
struct color_walks {
  bool from_tables = false;  // walks_from_tables() held: each cell is met once
  std::array<const walk*, COLOR_PASS_COUNT + 1> of_pass{};  // of_pass[k]: pass k's
  std::array<walk, COLOR_PASS_COUNT + 1> made;              // the ones walk_order made
};

// Sets of_pass[1..14] to the walks of the colour passes over `cells`, as
// pass_walk takes them, each distinct stride's made once.
// Requires: the bytes behind the cells hold SENTINEL_BYTE.
// Changes: `walks`, whose of_pass may point into its own `made`.
void take_color_walks(const cell_buffer& cells, color_walks& walks);

// The bit stream as it is built: bits[0..size) hold '0' and '1'.
struct bit_stream {
  std::array<char, MAX_BITS> bits;
  std::size_t size = 0;
};

// One pass: walks CELL_COUNT positions from cell 0 with `stride`, appends a
// bit to `out` for every non-empty cell it processes, and empties the cells
// that hold `target` (a cell byte is compared as unsigned). The walk comes
// from pass_walk.
// Requires: 1 <= stride < walk_modulus; `target` is not SENTINEL_BYTE,
// which the walk steps over; the bytes behind the cells hold SENTINEL_BYTE;
// room in `out` for CELL_COUNT more bits.
// Changes: the matched cells and `out`, whose bytes past its new size may
// change too.
void scan_plane(cell_buffer& cells, std::int32_t target, std::int32_t stride, bit_stream& out);

// scan_plane along a walk already taken, for a caller that runs some passes
// again over planes whose SENTINEL_BYTE cells stay where they were, and so
// keeps their walks.
// Requires: `order` is what pass_walk gives for the pass's stride over
// `cells`; the rest as scan_plane. Changes: as scan_plane.
void scan_along(cell_buffer& cells, const walk& order, std::int32_t target, bit_stream& out);

// The 14 colour passes, as scan_plane(color_order[k], strides[k]) for k = 1
// to 14 in order, with scan_plane's changes, along the walks of
// take_color_walks.
// Requires: the bytes behind the cells hold SENTINEL_BYTE; room in `out`
// for 14 * CELL_COUNT more bits.
void run_color_passes(cell_buffer& cells, bit_stream& out);

// The character pass, scan_plane(MARKER_CODE, strides[0]).
// Requires: the bytes behind the cells hold SENTINEL_BYTE; room in `out`
// for CELL_COUNT more bits.
void run_character_pass(cell_buffer& cells, bit_stream& out);

// Where each bit of a stream came from: bit b was written for cell
// cell[b], and pass k (1 to 14 colour, 15 character) wrote bits
// pass_start[k] to pass_start[k + 1] - 1.
struct bit_origins {
  std::array<std::uint16_t, MAX_BITS> cell;
  std::array<std::size_t, PASS_COUNT + 2> pass_start{};
};

// run_color_passes and run_character_pass as above, bit for bit, which
// also tell the cell of each bit they append and where each pass starts:
// the one pass rule for whoever needs to know where bits come from.
// Changes: as above, and the entries of `origins` for the bits and passes
// written; pass_start[15] and pass_start[16] by the character pass.
void run_color_passes(cell_buffer& cells, bit_stream& out, bit_origins& origins);
void run_character_pass(cell_buffer& cells, bit_stream& out, bit_origins& origins);

// The residual map, as docs/format.md tells it: ROW_COUNT lines of
// COLUMN_COUNT characters, each ended by '\n', a cell's value plus 48
// (modulo 256) or '.' for an empty one. Not every value prints as a
// printable character; the map holds them as they are.
inline constexpr std::size_t RESIDUAL_MAP_SIZE = ROW_COUNT * (COLUMN_COUNT + 1);
using residual_map = std::array<char, RESIDUAL_MAP_SIZE>;

// Renders cells 0 to CELL_COUNT - 1 into `map`.
// Changes: `map`.
void render_residual_map(const cell_buffer& cells, residual_map& map);

// -- Replaying the passes ---------------------------------------------------
//
// A pass's walk depends only on where SENTINEL_BYTE lies, and the bits it
// writes only on which cells are empty. So given each cell's class and the
// bit stream, the passes can be replayed without the cell values, and they
// tell which colour took each cell and which characters are MARKER_CODE.
// The replay takes its walks as the passes do (pass_walk, take_color_walks).

enum class cell_class : std::uint8_t { empty, sentinel, holding };

inline cell_class classify(std::uint8_t value) {
  return value == 0               ? cell_class::empty
         : value == SENTINEL_BYTE ? cell_class::sentinel
                                  : cell_class::holding;
}

using plane_classes = std::array<cell_class, CELL_COUNT>;

inline constexpr std::int32_t NOT_TAKEN = -1;
inline constexpr std::size_t NO_BIT = static_cast<std::size_t>(-1);

struct replayed_screen {
  // The colour whose pass took each colour-plane cell, or NOT_TAKEN for a
  // cell that no pass took: an empty one, or one left for the map.
  std::array<std::int32_t, CELL_COUNT> taken_by;
  // Whether each character-plane cell was marked as MARKER_CODE.
  std::array<bool, CELL_COUNT> marked;
  std::size_t bits_used = 0;  // bits the passes took from the stream
  // pass_ends[k]: the bits that passes 1 to k took; pass_ends[0] is 0.
  std::array<std::size_t, PASS_COUNT + 1> pass_ends;
  bool ran_out = false;  // the stream ended before the passes did
  // The first bit that no encoding writes, or NO_BIT: a '1' for a cell that
  // gave a '0' earlier in the same pass. A cell's value does not change
  // within a pass, so when a walk comes back to it, it gives '0' again.
  std::size_t impossible_bit = NO_BIT;
  std::size_t impossible_cell = 0;  // the cell of impossible_bit
  int impossible_pass = 0;          // its pass: 1 to 14 colour, 15 character
};

// Replays the 14 colour passes over a colour plane of classes `colors`, then
// the character pass over `characters` (the character plane as the encoder
// loads it, leftovers of the colour plane included), taking one bit of
// `bits` at every non-empty cell, as scan_plane writes them. Bits left over
// after the passes are not read: bits_used < bits.size() tells of them.
// Requires: `bits` holds only '0' and '1'.
// Changes: every member of `out`; impossible_cell and impossible_pass tell
// something only when impossible_bit is not NO_BIT.
void replay_passes(const plane_classes& colors, const plane_classes& characters,
                   std::span<const char> bits, replayed_screen& out);

// Where the replay takes a bit: its pass (1 to 14 colour, 15 character) and
// its cell.
struct bit_place {
  int pass = 0;
  std::size_t cell = 0;
};

// Replays as replay_passes does and returns where it takes bit `bit`.
// Requires: what replay_passes requires, and bit < its bits_used.
bit_place locate_bit(const plane_classes& colors, const plane_classes& characters,
                     std::span<const char> bits, std::size_t bit);

}  // namespace scan

#endif  // SCREEN_ENCODER_SCAN_SCAN_H

// Plane scanning: the first stage of the screen encoder.
//
// A screen is two planes of 40 x 25 cells, one byte a cell: colour numbers
// and character codes. This stage turns them into the bit stream, the
// contents of the file "bits": one byte, '0' or '1', for every non-empty cell
// that a pass meets.
//
// A pass walks the cells along a stride walk: from cell 0, step by `stride`
// modulo `walk_modulus` (a prime above CELL_COUNT), stepping over every byte
// that holds SENTINEL_BYTE. At each of CELL_COUNT positions it looks at the
// cell: an empty cell (0) yields nothing; any other yields '1' if it holds the
// pass's target, and is then emptied, or '0' if not.
//
// The colour plane gets 14 colour passes, one for each colour of
// `color_order[1..14]`; the one colour that no pass takes (5) and any value
// above 15 are what is left, and the residual map shows them. The character
// plane, loaded over those remains, then gets one pass for MARKER_CODE.
//
// Nothing here opens a file or prints: callers hand in the cells, the tables
// and the stream, and decide what to do with the results.

#ifndef SCREEN_ENCODER_SCAN_SCAN_H
#define SCREEN_ENCODER_SCAN_SCAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

// Each pass processes CELL_COUNT positions and writes at most one bit at
// each, so 14 colour passes and one character pass write at most this many.
inline constexpr std::size_t MAX_BITS = (COLOR_PASS_COUNT + 1) * CELL_COUNT;

// The bit characters of "bits".
inline constexpr char BIT_ZERO = '0';
inline constexpr char BIT_ONE = '1';

// The scan tables, holding the values they are stored with. A fresh
// `scan_tables{}` must go through prepare_scan_tables() once before any pass
// uses it.
struct scan_tables {
  std::array<std::int32_t, TABLE_SIZE> color_order = {0, 6,  9, 8, 11, 1,  12, 15,
                                                      2, 13, 4, 3, 10, 14, 5,  7};
  // Entry i names the partner of color_order[i]; 0 means no swap.
  std::array<std::uint8_t, TABLE_SIZE> color_swaps = {0, 0, 5, 0, 8, 3, 8, 9,
                                                      8, 0, 0, 0, 0, 0, 0, 14};
  // strides[0] is the character pass's; strides[1..14] the colour passes'.
  std::array<std::int32_t, TABLE_SIZE> strides = {974, 1,    39,  974, 1014, 1013, 974, 487,
                                                  513, 1013, 713, 437, 577,  974,  466, 1};
  std::int32_t walk_modulus = 1013;
};

// Prepares `tables` in place: every stride is reduced modulo walk_modulus,
// with 0 replaced by FALLBACK_STRIDE, and the swaps of color_swaps are
// applied in ascending order, each to the table as the earlier ones left it.
// Requires: `tables` holds the stored values; run it exactly once, since a
// second run would reorder color_order again.
void prepare_scan_tables(scan_tables& tables);

// The cell buffer: the plane in cells 0 to CELL_COUNT - 1, then
// SENTINEL_COUNT bytes of SENTINEL_BYTE, which close the walk's cycle: every
// position from CELL_COUNT to walk_modulus - 1 is stepped over.
using cell_buffer = std::array<std::uint8_t, CELL_COUNT + SENTINEL_COUNT>;

// Sets every byte behind the cells to SENTINEL_BYTE.
void fill_sentinels(cell_buffer& cells);

// Copies `size` bytes of a plane into cells 0 to size - 1, keeping whatever
// the other cells hold (a short plane leaves the cells behind it as they
// were). Bytes after the first CELL_COUNT are ignored.
void load_plane(cell_buffer& cells, const std::uint8_t* plane, std::size_t size);

// The stride walk. From cell 0, a pass steps by `stride` modulo
// `walk_modulus` and steps on past every position that holds SENTINEL_BYTE.
// As the modulus is prime and the stride below it, the steps go through
// every position once before they come back to 0: one lap of the cycle. So
// the positions of a lap that hold no SENTINEL_BYTE are the walk's stops, in
// order, lap after lap, and a lap is all a pass needs to know of the walk:
// however many cells hold SENTINEL_BYTE, a pass costs one lap and its
// CELL_COUNT visits. On a plane without SENTINEL_BYTE the first lap covers
// every cell; with m of them among cells 1 to 999, the last m positions of a
// pass go round again from the first stops. Should every position hold
// SENTINEL_BYTE, the walk has no stop to go to and stays on cell 0.
//
// The positions that a pass processes, in order: CELL_COUNT of them.
inline constexpr std::size_t WALK_SIZE = CELL_COUNT;
using walk = std::array<std::uint16_t, WALK_SIZE>;

// Sets `order` to the positions that a pass with `stride` processes over
// `cells`, in order, starting with cell 0 whatever it holds. The passes and
// their replay both walk by it. As a pass never empties a cell that holds
// SENTINEL_BYTE, the order holds for the whole pass.
// Requires: 1 <= stride < walk_modulus; walk_modulus prime and no larger
// than the buffer.
void walk_order(const cell_buffer& cells, std::int32_t walk_modulus, std::int32_t stride,
                walk& order);

// The bit stream as it is built: bits[0..size) hold '0' and '1'.
struct bit_stream {
  std::array<char, MAX_BITS> bits;
  std::size_t size = 0;
};

// One pass: walks CELL_COUNT positions from cell 0 with `stride`, appends a
// bit to `out` for every non-empty cell it processes, and empties the cells
// that hold `target` (a cell byte is compared as unsigned).
// Requires: prepared `tables`; 1 <= stride < walk_modulus; `target` is not
// SENTINEL_BYTE, which the walk steps over; room in `out` for CELL_COUNT
// more bits. Changes: the matched cells and `out`.
void scan_plane(cell_buffer& cells, const scan_tables& tables, std::int32_t target,
                std::int32_t stride, bit_stream& out);

// The 14 colour passes, as scan_plane(color_order[k], strides[k]) for k = 1
// to 14 in order.
// Requires: prepared `tables`; room in `out` for 14 * CELL_COUNT more bits.
void run_color_passes(cell_buffer& cells, const scan_tables& tables, bit_stream& out);

// The character pass, MARKER_CODE with strides[0].
// Requires: prepared `tables`; room in `out` for CELL_COUNT more bits.
void run_character_pass(cell_buffer& cells, const scan_tables& tables, bit_stream& out);

// The residual map: ROW_COUNT lines of COLUMN_COUNT characters, each ended by
// '\n'. An empty cell shows as '.', any other as the character whose code is
// its value plus 48, modulo 256 ('1' to '9' for 1 to 9, ':' to '?' for 10 to
// 15, '/' for 0xFF). Not every value prints as a printable character: 79
// gives DEL, 80 to 207 give bytes above 0x7F, and 208 to 239 give control
// characters (218 a line feed); the map holds them as they are.
inline constexpr std::size_t RESIDUAL_MAP_SIZE = ROW_COUNT * (COLUMN_COUNT + 1);
using residual_map = std::array<char, RESIDUAL_MAP_SIZE>;

// Renders cells 0 to CELL_COUNT - 1 into `map`, for the program's
// print_residual_map to print.
void render_residual_map(const cell_buffer& cells, residual_map& map);

// -- Replaying the passes ---------------------------------------------------
//
// A pass's walk depends only on where the 0xFF bytes are, and the bits it
// writes only on which cells are empty. So given each cell's class and the
// bit stream, the passes can be replayed without the cell values, and they
// tell which colour took each cell and which characters are MARKER_CODE.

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
  bool ran_out = false;       // the stream ended before the passes did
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
// Requires: prepared `tables`; `bits` holds only '0' and '1'.
// Changes: every member of `out`.
void replay_passes(const scan_tables& tables, const plane_classes& colors,
                   const plane_classes& characters, std::span<const char> bits,
                   replayed_screen& out);

}  // namespace scan

#endif  // SCREEN_ENCODER_SCAN_SCAN_H

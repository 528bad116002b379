// The passes that write the bit stream, each along its table walk or the
// walk that walk_order computes.

#include <cassert>

#include "scan.h"

namespace scan {

void load_plane(cell_buffer& cells, const std::uint8_t* plane, std::size_t size) {
  std::copy_n(plane, std::min<std::size_t>(size, CELL_COUNT), cells.begin());
}

namespace {

// A pass along a walk already taken: one bit for every non-empty cell, and
// the cells holding `target` emptied.
void scan_walk(cell_buffer& cells, const walk& order, std::int32_t target, bit_stream& out) {
  assert(target != SENTINEL_BYTE);
  assert(out.size + CELL_COUNT <= out.bits.size());
  char* bit = out.bits.data() + out.size;
  for (const std::uint16_t p : order) {
    const std::uint8_t v = cells[p];
    if (v != 0) {
      const bool hit = v == target;
      *bit++ = hit ? BIT_ONE : BIT_ZERO;
      if (hit) {
        cells[p] = 0;
      }
    }
  }
  out.size = static_cast<std::size_t>(bit - out.bits.data());
}

// The walk of a pass with `stride` over `cells`: its table walk when
// `from_tables` and the tables have one, else walk_order's, made in
// `scratch`.
const walk& pass_walk(const cell_buffer& cells, bool from_tables, std::int32_t walk_modulus,
                      std::int32_t stride, walk& scratch) {
  if (from_tables) {
    if (const walk* table = table_walk(walk_modulus, stride)) {
      return *table;
    }
  }
  walk_order(cells, walk_modulus, stride, scratch);
  return scratch;
}

}  // namespace

void scan_plane(cell_buffer& cells, const scan_tables& tables, std::int32_t target,
                std::int32_t stride, bit_stream& out) {
  assert(stride >= 1 && stride < tables.walk_modulus);
  walk scratch;
  scan_walk(cells, pass_walk(cells, walks_from_tables(cells), tables.walk_modulus, stride, scratch),
            target, out);
}

void run_color_passes(cell_buffer& cells, const scan_tables& tables, bit_stream& out) {
  // A pass never empties a cell that holds SENTINEL_BYTE, nor makes one
  // hold it, so passes with the same stride walk the plane in the same
  // order, and whether the tables have the walks is settled once: the first
  // pass of a stride takes the walk and the others follow it.
  const bool from_tables = walks_from_tables(cells);
  std::array<const walk*, COLOR_PASS_COUNT + 1> walks;
  std::array<walk, COLOR_PASS_COUNT + 1> scratch;
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    int first = 1;
    while (tables.strides[first] != tables.strides[k]) {
      ++first;
    }
    if (first == k) {
      walks[k] = &pass_walk(cells, from_tables, tables.walk_modulus, tables.strides[k], scratch[k]);
    }
    scan_walk(cells, *walks[first], tables.color_order[k], out);
  }
}

void run_character_pass(cell_buffer& cells, const scan_tables& tables, bit_stream& out) {
  scan_plane(cells, tables, MARKER_CODE, tables.strides[0], out);
}

}  // namespace scan

// Replaying the passes from the cells' classes and a bit stream: the
// decoder's half of the scanning stage.

#include "scan.h"

namespace scan {
namespace {

// A cell buffer that holds SENTINEL_BYTE where the plane does and something
// else elsewhere: all that the walk looks at.
void build_walk_cells(const plane_classes& classes, cell_buffer& walk_cells) {
  for (int i = 0; i < CELL_COUNT; ++i) {
    walk_cells[i] = classes[i] == cell_class::sentinel ? SENTINEL_BYTE : 1;
  }
  fill_sentinels(walk_cells);
}

}  // namespace

void replay_passes(const plane_classes& colors, const plane_classes& characters,
                   std::span<const char> bits, replayed_screen& out) {
  out.taken_by.fill(NOT_TAKEN);
  out.marked.fill(false);
  out.ran_out = false;
  out.impossible_bit = NO_BIT;
  std::size_t next = 0;
  cell_buffer walk_cells;
  walk order;
  std::array<bool, CELL_COUNT> present;  // non-empty: the cell yields a bit
  // The pass in which each cell last gave a '0', counted from 1.
  std::array<int, CELL_COUNT> zero_in_pass{};
  int pass = 0;

  // Takes the next bit for the cell at p, if the cell yields one; true for a
  // '1', which empties the cell.
  auto take_bit = [&](std::size_t p) {
    if (!present[p]) {
      return false;
    }
    if (next == bits.size()) {
      out.ran_out = true;
      return false;
    }
    if (bits[next++] != BIT_ONE) {
      zero_in_pass[p] = pass;
      return false;
    }
    if (zero_in_pass[p] == pass && out.impossible_bit == NO_BIT) {
      out.impossible_bit = next - 1;
      out.impossible_cell = p;
      out.impossible_pass = pass;
    }
    present[p] = false;
    return true;
  };

  build_walk_cells(colors, walk_cells);
  for (int i = 0; i < CELL_COUNT; ++i) {
    present[i] = colors[i] != cell_class::empty;
  }
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    pass = k;
    walk_order(walk_cells, strides[k], order);
    for (const std::uint16_t p : order) {
      if (take_bit(p)) {
        out.taken_by[p] = color_order[k];
      }
    }
  }

  build_walk_cells(characters, walk_cells);
  for (int i = 0; i < CELL_COUNT; ++i) {
    present[i] = characters[i] != cell_class::empty;
  }
  pass = COLOR_PASS_COUNT + 1;
  walk_order(walk_cells, strides[0], order);
  for (const std::uint16_t p : order) {
    if (take_bit(p)) {
      out.marked[p] = true;
    }
  }
  out.bits_used = next;
}

}  // namespace scan

// The stride walk over the cell buffer and the passes that write the bit
// stream.

#include "scan.h"

#include <algorithm>
#include <cassert>

namespace scan {

void fill_sentinels(cell_buffer& cells) {
  std::fill(cells.begin() + CELL_COUNT, cells.end(), SENTINEL_BYTE);
}

void load_plane(cell_buffer& cells, const std::uint8_t* plane, std::size_t size) {
  std::copy_n(plane, std::min<std::size_t>(size, CELL_COUNT), cells.begin());
}

void scan_plane(cell_buffer& cells, const scan_tables& tables, std::int32_t target,
                std::int32_t stride, bit_stream& out) {
  assert(stride >= 1 && stride < tables.walk_modulus);
  assert(out.size + CELL_COUNT <= out.bits.size());
  char* bit = out.bits.data() + out.size;
  // Cell 0 is processed first whatever it holds, even SENTINEL_BYTE.
  int p = 0;
  for (int processed = 0;;) {
    const std::uint8_t v = cells[p];
    if (v != 0) {
      const bool hit = v == target;
      *bit++ = hit ? BIT_ONE : BIT_ZERO;
      if (hit) {
        cells[p] = 0;
      }
    }
    if (++processed == CELL_COUNT) {
      break;  // the position a last step would reach is not processed
    }
    p = next_position(cells, tables.walk_modulus, p, stride);
  }
  out.size = static_cast<std::size_t>(bit - out.bits.data());
}

void run_color_passes(cell_buffer& cells, const scan_tables& tables, bit_stream& out) {
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    scan_plane(cells, tables, tables.color_order[k], tables.strides[k], out);
  }
}

void run_character_pass(cell_buffer& cells, const scan_tables& tables, bit_stream& out) {
  scan_plane(cells, tables, MARKER_CODE, tables.strides[0], out);
}

}  // namespace scan

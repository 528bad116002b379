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
  walk_positions(cells, tables.walk_modulus, stride, [&](std::size_t p) {
    const std::uint8_t v = cells[p];
    if (v != 0) {
      const bool hit = v == target;
      *bit++ = hit ? BIT_ONE : BIT_ZERO;
      if (hit) {
        cells[p] = 0;
      }
    }
  });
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

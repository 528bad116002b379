// The residual map: the colour plane as the colour passes leave it.

#include "scan.h"

namespace scan {

void render_residual_map(const cell_buffer& cells, residual_map& map) {
  char* out = map.data();
  for (int r = 0; r < ROW_COUNT; ++r) {
    for (int c = 0; c < COLUMN_COUNT; ++c) {
      const std::uint8_t v = cells[r * COLUMN_COUNT + c];
      // The shift wraps modulo 256, so 0xFF shows as '/'.
      *out++ = v == 0 ? '.' : static_cast<char>(static_cast<std::uint8_t>(v + '0'));
    }
    *out++ = '\n';
  }
}

}  // namespace scan

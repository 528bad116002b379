// The encoder's steps in the order the format fixes.

#include "pipeline.h"

namespace pipeline {

void scan_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                 scan::cell_buffer& cells, scan::bit_stream& bits, scan::residual_map& map) {
  cells.fill(0);
  scan::fill_sentinels(cells);
  scan::load_plane(cells, colors.data(), colors.size());
  bits.size = 0;
  scan::run_color_passes(cells, bits);
  scan::render_residual_map(cells, map);

  // Loaded over what the colour passes left: a short character plane keeps
  // those leftovers behind it.
  scan::load_plane(cells, screen.data(), screen.size());
  scan::run_character_pass(cells, bits);
}

void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   encoded_screen& out) {
  scan_screen(colors, screen, out.cells, out.bits, out.map);
  out.rle3_size = runcode::encode_runs(out.bit_bytes(), out.rle3);
}

void mask_unprintable(scan::residual_map& map) {
  for (std::size_t i = 0; i < map.size(); ++i) {
    const bool line_end = i % (scan::COLUMN_COUNT + 1) == scan::COLUMN_COUNT;
    const auto byte = static_cast<unsigned char>(map[i]);
    if (!line_end && (byte < 0x20 || byte > 0x7E)) {
      map[i] = '?';
    }
  }
}

}  // namespace pipeline

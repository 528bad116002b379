// The encoder's steps in the order the format fixes.

#include "pipeline.h"

namespace pipeline {

namespace {

// The scanning stage, its passes run by `passes(cells, bits, colour plane)`.
template <typename Passes>
void scan_with(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
               scan::cell_buffer& cells, scan::bit_stream& bits, scan::residual_map& map,
               Passes passes) {
  // Clearing comes first: done later, it would wipe the sentinels or the loaded colours. Cells
  // behind a short colour plane stay 0, which is empty.
  cells.fill(0);
  scan::fill_sentinels(cells);
  scan::load_plane(cells, colors.data(), colors.size());
  // Reset once only, so that the character pass adds its bits behind those of the colour passes in
  // one stream.
  bits.size = 0;
  passes(cells, bits, true);
  // Rendered between the two stages because the map shows what the colour passes left, which
  // loading the character plane then overwrites.
  scan::render_residual_map(cells, map);

  // Loaded over what the colour passes left: a short character plane keeps
  // those leftovers behind it.
  scan::load_plane(cells, screen.data(), screen.size());
  passes(cells, bits, false);
}

}  // namespace

void scan_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                 scan::cell_buffer& cells, scan::bit_stream& bits, scan::residual_map& map) {
  scan_with(colors, screen, cells, bits, map,
            [](scan::cell_buffer& c, scan::bit_stream& b, bool color_plane) {
              color_plane ? scan::run_color_passes(c, b) : scan::run_character_pass(c, b);
            });
}

void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   encoded_screen& out) {
  scan_screen(colors, screen, out.cells, out.bits, out.map);
  out.rle3_size = runcode::encode_runs(out.bit_bytes(), out.rle3);
}

// Shares scan_with with the plain overload, so the order of steps is the same in both; only the
// passes called differ, as they also fill `origins`.
void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   encoded_screen& out, scan::bit_origins& origins) {
  scan_with(colors, screen, out.cells, out.bits, out.map,
            [&origins](scan::cell_buffer& c, scan::bit_stream& b, bool color_plane) {
              color_plane ? scan::run_color_passes(c, b, origins)
                          : scan::run_character_pass(c, b, origins);
            });
  out.rle3_size = runcode::encode_runs(out.bit_bytes(), out.rle3);
}

void mask_unprintable(scan::residual_map& map) {
  for (std::size_t i = 0; i < map.size(); ++i) {
    // Each map row is COLUMN_COUNT cells and one line end, so line ends sit at COLUMN_COUNT, 2 *
    // COLUMN_COUNT + 1 and so on. They are told by position, as a cell may render as a line feed
    // too.
    const bool line_end = i % (scan::COLUMN_COUNT + 1) == scan::COLUMN_COUNT;
    const auto byte = static_cast<unsigned char>(map[i]);
    if (!line_end && (byte < 0x20 || byte > 0x7E)) {
      map[i] = '?';
    }
  }
}

}  // namespace pipeline

// The two planes as the encoder loads them, for the decoder, which checks
// an encoding against them, and the advisor, which changes them.

#include <algorithm>

#include "pipeline.h"

namespace pipeline {

void load_planes(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                 loaded_planes& out) {
  // Past the end of "screen.bin" the character plane keeps what the colour
  // passes left.
  const std::size_t color_size = std::min<std::size_t>(colors.size(), scan::CELL_COUNT);
  out.screen_size = std::min<std::size_t>(screen.size(), scan::CELL_COUNT);
  out.colors.fill(0);
  std::copy_n(colors.begin(), color_size, out.colors.begin());
  std::copy_n(screen.begin(), out.screen_size, out.characters.begin());
  for (std::size_t i = out.screen_size; i < scan::CELL_COUNT; ++i) {
    out.characters[i] = scan::left_by_color_passes(out.colors[i]);
  }
}

}  // namespace pipeline

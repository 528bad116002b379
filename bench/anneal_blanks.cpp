// anneal-blanks: the blank cells' colours searched by simulated annealing
// with restarts, every candidate coded whole by encode_screen: the strong
// search that --optimize's result is measured against (bench/README.md).
// Reads colors.bin and screen.bin in the current folder; the blank cells
// are those whose byte of screen.bin is one of the codes of --blank's
// syntax given as the first argument (32 when none). Prints the smallest
// size of "rle3" it found. Deterministic: the same seed every run.
// With a third argument, writes the best colour plane it found there.
// Usage: anneal-blanks [CODES [ITERATIONS [PLANE]]]

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "advice.h"
#include "files.h"
#include "pipeline.h"

namespace {

std::array<std::uint8_t, advice::ADVICE_READ_SIZE> colors_read;
std::array<std::uint8_t, advice::ADVICE_READ_SIZE> screen_read;
pipeline::encoded_screen encoded;

}  // namespace

int main(int argc, char** argv) {
  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  if (files::read_file_start("colors.bin", colors_read, colors_size) != 0 ||
      files::read_file_start("screen.bin", screen_read, screen_size) != 0) {
    std::fputs("anneal-blanks: cannot read colors.bin or screen.bin\n", stderr);
    return 1;
  }
  std::array<bool, 256> codes{};
  std::string_view bad;
  if (!advice::parse_blank_codes(argc > 1 ? argv[1] : "32", codes, bad)) {
    std::fputs("anneal-blanks: bad codes\n", stderr);
    return 1;
  }
  const long iterations = argc > 2 ? std::atol(argv[2]) : 200000;
  pipeline::loaded_planes planes;
  pipeline::load_planes({colors_read.data(), colors_size}, {screen_read.data(), screen_size},
                        planes);
  const std::size_t screen_cells = std::min<std::size_t>(screen_size, scan::CELL_COUNT);
  const std::span<const std::uint8_t> screen{screen_read.data(), screen_cells};
  std::vector<std::size_t> blank;
  for (std::size_t c = 0; c < screen_cells; ++c) {
    if (codes[screen_read[c]]) blank.push_back(c);
  }
  auto size_of = [&](const std::array<std::uint8_t, scan::CELL_COUNT>& plane) {
    pipeline::encode_screen(plane, screen, encoded);
    return encoded.rle3_size;
  };
  std::array<std::uint8_t, scan::CELL_COUNT> best = planes.colors;
  std::size_t best_size = size_of(best);
  if (blank.empty()) {
    std::printf("%zu\n", best_size);
    return 0;
  }
  std::mt19937 random(12345);
  const int restarts = 4;
  for (int restart = 0; restart < restarts; ++restart) {
    std::array<std::uint8_t, scan::CELL_COUNT> plane = restart == 0 ? planes.colors : best;
    if (restart == 1) {
      for (const std::size_t c : blank) plane[c] = 0;
    }
    std::size_t size = size_of(plane);
    const long steps = iterations / restarts;
    for (long step = 0; step < steps; ++step) {
      const double t = 4.0 * std::pow(0.01, static_cast<double>(step) / steps);
      auto next = plane;
      const std::size_t at = random() % blank.size();
      const auto to = static_cast<std::uint8_t>(random() % 16);
      // A cell alone, or a run of blank cells along the row to one colour.
      const std::size_t run = random() % 4 == 0 ? 1 + random() % 6 : 1;
      for (std::size_t i = 0; i < run && at + i < blank.size(); ++i) {
        if (i > 0 && blank[at + i] != blank[at + i - 1] + 1) break;
        next[blank[at + i]] = to;
      }
      const std::size_t next_size = size_of(next);
      const double gain = static_cast<double>(size) - static_cast<double>(next_size);
      if (gain >= 0 || std::uniform_real_distribution<double>(0, 1)(random) < std::exp(gain / t)) {
        plane = next;
        size = next_size;
        if (size < best_size) {
          best_size = size;
          best = plane;
        }
      }
    }
  }
  std::printf("%zu\n", best_size);
  if (argc > 3) {
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr || std::fwrite(best.data(), 1, best.size(), out) != best.size() ||
        std::fclose(out) != 0) {
      std::fputs("anneal-blanks: cannot write the plane\n", stderr);
      return 1;
    }
  }
  return 0;
}

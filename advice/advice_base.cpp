// Preparing the what-ifs' base: the base encoding with the cell of each
// bit, the runs of its stream and their code sizes, and for each pass
// where it has each cell's first bit, its walk's cycle and later visits.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "advice.h"
#include "what_if_tables.h"

namespace advice {
namespace {

// The runs of the stream read with its leading '0', and their code sizes.
void split_runs(advice_base& base) {
  const char* const bits = base.encoded.bits.bits.data();
  const std::size_t size = base.bit_count + 1;
  std::size_t run = 0;
  base.run_start[0] = 0;
  base.code_sizes_before[0] = 0;
  char value = scan::BIT_ZERO;
  auto close_run = [&](std::size_t end) {
    const auto length = static_cast<std::uint32_t>(end - base.run_start[run]);
    base.code_sizes_before[run + 1] =
        base.code_sizes_before[run] +
        static_cast<std::uint32_t>(runcode::gamma_code_size(length - 1));
  };
  for (std::size_t x = 0; x < size; ++x) {
    const char bit = x == 0 ? scan::BIT_ZERO : bits[x - 1];
    if (bit != value) {
      close_run(x);
      ++run;
      base.run_start[run] = static_cast<std::uint16_t>(x);
      value = bit;
    }
    base.run_of[x] = static_cast<std::uint16_t>(run);
  }
  close_run(size);
  // Past the end, the last run again: the run after an edit at the last
  // position, or of an insert behind it, needs no bound check.
  base.run_of[size] = base.run_of[size + 1] = static_cast<std::uint16_t>(run);
  base.run_count = run + 1;
  base.run_start[base.run_count] = static_cast<std::uint16_t>(size);
  base.run_start[base.run_count + 1] = NO_POSITION;
}

// For pass k, over the plane it scans (`plane`, the colour plane or the
// character plane as loaded): where it has or would put each cell's first
// bit, its cells by colour value, its walk's cycle and later visits, and
// the '0's they yield. Returns false when the bits these tell do not add
// up to the pass's share of the stream.
bool place_pass(advice_base& base, int k, const std::array<std::uint8_t, scan::CELL_COUNT>& plane) {
  const scan::walk& order = *scan::table_walk(stride_of(k));
  const bool character_pass = k == scan::CHARACTER_PASS;
  // The colour value each cell is recoloured by: for the character pass
  // only the cells behind "screen.bin" follow their colour.
  auto key = [&](std::size_t c) -> std::size_t {
    return !character_pass ? base.colors[c] : c >= base.screen_size ? base.colors[c] : 256;
  };
  // Every colour pass groups the cells alike: prepare_advice counted them.
  auto& start = base.value_start[k];
  if (character_pass) {
    std::array<std::uint16_t, 258> counts{};
    for (std::size_t c = 0; c < static_cast<std::size_t>(scan::CELL_COUNT); ++c) {
      ++counts[key(c)];
    }
    start[0] = 0;
    for (std::size_t v = 0; v < 257; ++v) {
      start[v + 1] = static_cast<std::uint16_t>(start[v] + counts[v]);
    }
  } else {
    start = base.value_start[1];
  }
  std::array<std::uint16_t, 258> next = start;

  const std::size_t pass_start = base.origins.pass_start[k];
  std::size_t rank = 0;
  for (std::size_t j = 0; j < order.size(); ++j) {
    const std::uint16_t c = order[j];
    const std::uint8_t v = plane[c];
    base.walk_index[k][c] = static_cast<std::uint16_t>(j);
    base.bit_position[c][k] = static_cast<std::uint16_t>(pass_start + rank + 1);
    const bool stop = c == 0 || v != scan::SENTINEL_BYTE;
    rank += stop && meeting_in(k, v) != NOT_MET ? 1 : 0;
    base.cells_by_value[k][next[key(c)]++] = c;
  }

  // The cycle that the later visits go round: cell 0 first when it is a
  // stop of the lap, then the other stops in the order of the walk.
  auto& zeros = base.zeros_before[k];
  auto& place = base.cycle_place[k];
  auto passes = [&](std::size_t c) { return meeting_in(k, plane[c]) == PASSED ? 1 : 0; };
  std::size_t size = 0;
  zeros[0] = 0;
  place[0] = 0;
  if (plane[0] != scan::SENTINEL_BYTE) {
    zeros[1] = static_cast<std::uint16_t>(passes(0));
    size = 1;
  }
  std::size_t sentinels = 0;
  for (std::size_t j = 1; j < order.size(); ++j) {
    const std::uint16_t c = order[j];
    place[c] = static_cast<std::uint16_t>(size);
    if (plane[c] == scan::SENTINEL_BYTE) {
      ++sentinels;
      continue;
    }
    zeros[size + 1] = static_cast<std::uint16_t>(zeros[size] + passes(c));
    ++size;
  }
  base.cycle_size[k] = size;
  base.later_visit_count[k] = sentinels;
  auto& later = base.later_visits[k];
  later.fill(0);
  auto& by_value = base.later_by_value[k];
  by_value.fill(0);
  if (sentinels == 0) {
    base.later_zeros[k] = 0;  // no visit after the first lap
  } else if (size == 0) {
    // No stop to go to: the walk stays on cell 0.
    later[0] = static_cast<std::uint16_t>(sentinels);
    base.later_zeros[k] = sentinels * static_cast<std::size_t>(passes(0));
  } else {
    for (std::size_t c = 0; c < static_cast<std::size_t>(scan::CELL_COUNT); ++c) {
      if (plane[c] != scan::SENTINEL_BYTE) {
        later[c] = static_cast<std::uint16_t>(sentinels / size + (place[c] < sentinels % size));
      }
    }
    base.later_zeros[k] = sentinels / size * zeros[size] + zeros[sentinels % size];
  }
  for (std::size_t c = 0; c < static_cast<std::size_t>(scan::CELL_COUNT) && sentinels != 0; ++c) {
    if (const std::size_t v = key(c); v < 256) {
      by_value[v] = static_cast<std::uint16_t>(by_value[v] + later[c]);
    }
  }
  return pass_start + rank + base.later_zeros[k] == base.origins.pass_start[k + 1];
}

}  // namespace

void prepare_advice(const std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                    std::span<const std::uint8_t> screen, advice_method method, advice_base& base) {
  base.colors = colors;
  base.screen_size = std::min<std::size_t>(screen.size(), scan::CELL_COUNT);
  base.screen.fill(0);
  std::copy_n(screen.begin(), base.screen_size, base.screen.begin());
  pipeline::encode_screen(base.colors, {base.screen.data(), base.screen_size}, base.encoded,
                          base.origins);
  base.rle3_bits = base.encoded.rle3_size;
  base.bit_count = base.encoded.bits.size;
  split_runs(base);
  assert(base.code_sizes_before[base.run_count] == base.rle3_bits);

  pipeline::loaded_planes planes;
  pipeline::load_planes(base.colors, {base.screen.data(), base.screen_size}, planes);
  base.characters = planes.characters;
  base.method = method;
  scan::cell_buffer cells;
  scan::fill_sentinels(cells);
  scan::load_plane(cells, base.colors.data(), base.colors.size());
  scan::take_color_walks(cells, base.color_walks);
  scan::load_plane(cells, base.characters.data(), base.characters.size());
  if (const scan::walk& walk = scan::pass_walk(cells, scan::strides[0], base.character_walk);
      &walk != &base.character_walk) {
    base.character_walk = walk;
  }
  // The cells of each colour value, which every method counts.
  auto& color_start = base.value_start[1];
  color_start.fill(0);
  for (const std::uint8_t v : base.colors) {
    ++color_start[v + 1];
  }
  for (std::size_t v = 1; v < color_start.size(); ++v) {
    color_start[v] = static_cast<std::uint16_t>(color_start[v] + color_start[v - 1]);
  }
  if (base.method == advice_method::incremental) {
    bool told = true;
    for (int k = 1; k <= ADVICE_PASSES; ++k) {
      told = place_pass(base, k, k == scan::CHARACTER_PASS ? base.characters : base.colors) && told;
    }
    base.has_later_visits =
        std::any_of(base.later_visit_count.begin(), base.later_visit_count.end(),
                    [](std::size_t visits) { return visits != 0; });
    // The tables must tell the base stream itself; should they not, coding
    // each what-if again still gives exact figures.
    assert(told);
    if (!told) {
      base.method = advice_method::reencode;
    }
  }
}

}  // namespace advice

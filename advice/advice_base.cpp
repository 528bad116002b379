// Preparing the what-ifs' base: the base encoding with the cell of each
// bit, the runs of its stream and their code sizes, and where each colour
// pass has each cell's bit.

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

// Where each colour pass has or would put each cell's bit: its rank among
// the cells non-empty when the pass starts, from the pass's start; and the
// cells of each value in each pass's walk order.
// Requires: the walks are the table walks.
void place_bits(advice_base& base) {
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    const scan::walk& order = *scan::table_walk(scan::strides[k]);
    std::array<std::uint16_t, 256> next;
    std::copy_n(base.value_start.begin(), 256, next.begin());
    std::uint16_t rank = 0;
    for (const std::uint16_t p : order) {
      const std::uint8_t v = base.colors[p];
      base.bit_position[p][k] = static_cast<std::uint16_t>(base.origins.pass_start[k] + rank + 1);
      rank = static_cast<std::uint16_t>(rank + (LAST_PASS[v] >= k ? 1 : 0));
      base.cells_by_value[k][next[v]++] = p;
    }
  }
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

  std::array<std::uint16_t, 256> counts{};
  for (const std::uint8_t v : base.colors) {
    ++counts[v];
  }
  base.value_start[0] = 0;
  for (int v = 0; v < 256; ++v) {
    base.value_start[v + 1] = static_cast<std::uint16_t>(base.value_start[v] + counts[v]);
  }
  // A 0xFF past cell 0 moves the walks, and behind a short screen.bin the
  // character plane holds what the colour passes leave.
  base.walks_fixed =
      std::memchr(base.colors.data() + 1, scan::SENTINEL_BYTE, scan::CELL_COUNT - 1) == nullptr &&
      base.screen_size == scan::CELL_COUNT;
  base.method = base.walks_fixed && method == advice_method::incremental
                    ? advice_method::incremental
                    : advice_method::reencode;
  if (base.method == advice_method::incremental) {
    place_bits(base);
  }
}

}  // namespace advice

// --optimize: the blank cells' colours searched for the smallest "rle3" by
// a local search of exact what-ifs. It starts from the smaller of the plane
// as it is and the best plane with every blank cell one value, and
// descends by single cells and, where none saves, by moves of many blank
// cells at once (a blank recolouring, a swap of two colours in the blank
// cells, a run of blank cells along a row or a pass's walk given one
// colour), until none saves. Each move taken is worked into a new base
// before the next is weighed.

#include <algorithm>

#include "advice.h"
#include "what_if_tables.h"

namespace advice {
namespace {

// The longest run of blank cells a move gives one colour.
constexpr std::size_t MAX_RUN = 8;

// What a descent needs: the screen and blanks it works on, and each blank
// cell's 16 what-ifs on the base as the last sweep left it.
struct search {
  std::span<const std::uint8_t> screen;
  const std::array<bool, scan::CELL_COUNT>& blank;
  advice_method method;
  advice_base& base;
  what_if_scratch& scratch;
  std::array<std::array<std::int32_t, ADVICE_COLOR_COUNT>, scan::CELL_COUNT>& costs;
};

// Each blank cell to its best colour while one saves, each change worked
// into a new base before the next cell is tried. Leaves in `s.costs` what
// each of a blank cell's colours costs on the base it ends at.
void sweep_cells(search& s, std::array<std::uint8_t, scan::CELL_COUNT>& colors) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t cell = 0; cell < colors.size(); ++cell) {
      if (!s.blank[cell]) continue;
      std::array<std::size_t, ADVICE_COLOR_COUNT> sizes;
      sizes_with_cell(s.base, s.scratch, cell, sizes);
      std::size_t best_size = s.base.rle3_bits;
      std::uint8_t best_to = colors[cell];
      for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
        s.costs[cell][to] =
            static_cast<std::int32_t>(sizes[to]) - static_cast<std::int32_t>(s.base.rle3_bits);
        if (sizes[to] < best_size) {
          best_size = sizes[to];
          best_to = static_cast<std::uint8_t>(to);
        }
      }
      if (best_to != colors[cell]) {
        colors[cell] = best_to;
        prepare_advice(colors, s.screen, s.method, s.base);
        changed = true;
      }
    }
  }
}

// A move of many blank cells: its size, and the plane it leaves.
struct group_move {
  std::size_t size;
  std::array<std::uint8_t, scan::CELL_COUNT>& colors;
};

// The blank recolourings (the blank cells of a value to another colour)
// and swaps (of two colours in the blank cells), the better into `best`.
void weigh_recolorings(search& s, group_move& best) {
  std::array<bool, 256> held{};
  for (std::size_t c = 0; c < s.base.colors.size(); ++c) {
    if (s.blank[c]) held[s.base.colors[c]] = true;
  }
  auto offer = [&](const std::array<std::uint8_t, 256>& map) {
    const std::size_t size = size_with_map(s.base, s.scratch, map, &s.blank);
    if (size >= best.size) return;
    best.size = size;
    best.colors = s.base.colors;
    for (std::size_t c = 0; c < best.colors.size(); ++c) {
      if (s.blank[c]) best.colors[c] = map[best.colors[c]];
    }
  };
  for (int from = 0; from < 256; ++from) {
    if (!held[from]) continue;
    std::array<std::uint8_t, 256> map = identity_map();
    for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
      if (to == from) continue;
      map[from] = static_cast<std::uint8_t>(to);
      offer(map);
    }
  }
  for (int a = 0; a < ADVICE_COLOR_COUNT; ++a) {
    for (int b = a + 1; b < ADVICE_COLOR_COUNT; ++b) {
      if (!held[a] || !held[b]) continue;
      std::array<std::uint8_t, 256> map = identity_map();
      map[a] = static_cast<std::uint8_t>(b);
      map[b] = static_cast<std::uint8_t>(a);
      offer(map);
    }
  }
}

// Runs of 2 to MAX_RUN blank cells next to each other in `order` (a row,
// or a pass's walk) given one colour, the best into `best`. Weighed are
// the runs of cells that each, alone, could take the colour at no cost:
// what such a run saves it saves where its cells' bits meet. Each run is
// the longest from a cell that no such run reaches from before it.
template <typename Order>
void weigh_runs(search& s, Order&& next_in_order, group_move& best) {
  std::array<cell_setting, MAX_RUN> run;
  auto free_to = [&](std::size_t cell, int to) {
    return cell < scan::CELL_COUNT && s.blank[cell] && s.costs[cell][to] == 0;
  };
  std::array<std::uint16_t, scan::CELL_COUNT> before;
  before.fill(scan::CELL_COUNT);
  // The blank cell before each in the order, where one is: only a blank
  // cell can begin or carry on a run.
  for (std::size_t cell = 0; cell < scan::CELL_COUNT; ++cell) {
    if (!s.blank[cell]) continue;
    const std::size_t next = next_in_order(cell);
    if (next < scan::CELL_COUNT) before[next] = static_cast<std::uint16_t>(cell);
  }
  for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
    for (std::size_t at = 0; at < scan::CELL_COUNT; ++at) {
      if (!free_to(at, to) || free_to(before[at], to)) continue;
      std::size_t length = 0;
      std::size_t changes = 0;
      for (std::size_t cell = at; free_to(cell, to) && length < MAX_RUN;
           cell = next_in_order(cell)) {
        run[length++] = {static_cast<std::uint16_t>(cell), static_cast<std::uint8_t>(to)};
        changes += s.base.colors[cell] != to ? 1 : 0;
      }
      if (changes < 2) continue;
      const std::size_t size = size_with_cells(s.base, s.scratch, {run.data(), length});
      if (size >= best.size) continue;
      best.size = size;
      best.colors = s.base.colors;
      for (std::size_t i = 0; i < length; ++i) best.colors[run[i].cell] = run[i].to;
    }
  }
}

// The best move of many blank cells on the base, if one saves.
bool best_group_move(search& s, group_move& best) {
  best.size = s.base.rle3_bits;
  weigh_recolorings(s, best);
  weigh_runs(
      s,
      [](std::size_t cell) {
        return (cell + 1) % scan::COLUMN_COUNT == 0 ? scan::CELL_COUNT : cell + 1;
      },
      best);
  // Along each colour pass's walk, the cells next to each other in its
  // bits: a cell that shows and that the pass does not meet yields no bit
  // there, and is stepped over.
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    const scan::walk& walk = *scan::table_walk(scan::strides[k]);
    const auto& index = s.base.walk_index[k];
    weigh_runs(
        s,
        [&](std::size_t cell) {
          for (std::size_t i = index[cell] + 1u; i < walk.size(); ++i) {
            const std::size_t next = walk[i];
            if (s.blank[next] || meeting_in(k, s.base.colors[next]) != NOT_MET) return next;
          }
          return static_cast<std::size_t>(scan::CELL_COUNT);
        },
        best);
  }
  return best.size < s.base.rle3_bits;
}

// A descent from `colors` until no move saves: single cells, then moves
// of many cells where none saves. Leaves `s.base` on the plane it ends at.
void descend(search& s, std::array<std::uint8_t, scan::CELL_COUNT>& colors) {
  prepare_advice(colors, s.screen, s.method, s.base);
  group_move move{0, s.scratch.move_colors};
  for (;;) {
    sweep_cells(s, colors);
    if (!best_group_move(s, move)) return;
    colors = move.colors;
    prepare_advice(colors, s.screen, s.method, s.base);
  }
}

}  // namespace

void optimize_blanks(std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                     std::span<const std::uint8_t> screen,
                     const std::array<bool, scan::CELL_COUNT>& blank, advice_method method,
                     advice_base& base, what_if_scratch& scratch, screen_advice& out) {
  const std::array<std::uint8_t, scan::CELL_COUNT> start = colors;
  pipeline::encode_screen(colors, screen, scratch.encoded);
  out.rle3_bits_before_optimize = scratch.encoded.rle3_size;
  // The starts: the plane as it is (the first, kept on ties), and every
  // blank cell one value, each of 0 to 15; the best one-value plane is
  // said, with the lowest of equals.
  std::array<std::size_t, ADVICE_COLOR_COUNT + 1> start_size;
  start_size[ADVICE_COLOR_COUNT] = out.rle3_bits_before_optimize;
  auto one_value = [&](int v, std::array<std::uint8_t, scan::CELL_COUNT>& plane) {
    plane = start;
    if (v == ADVICE_COLOR_COUNT) return;
    for (std::size_t c = 0; c < plane.size(); ++c) {
      if (blank[c]) plane[c] = static_cast<std::uint8_t>(v);
    }
  };
  out.optimize_one_value = 0;
  for (int v = 0; v < ADVICE_COLOR_COUNT; ++v) {
    one_value(v, scratch.descent_colors);
    pipeline::encode_screen(scratch.descent_colors, screen, scratch.encoded);
    start_size[v] = scratch.encoded.rle3_size;
    if (start_size[v] < start_size[out.optimize_one_value]) {
      out.optimize_one_value = static_cast<std::uint8_t>(v);
    }
  }
  out.rle3_bits_one_value = start_size[out.optimize_one_value];
  // One descent, from the smallest start, the first of equals: a second
  // start's descent ended smaller on none of the bench's screens and
  // doubled the cost.
  int smallest = ADVICE_COLOR_COUNT;
  if (start_size[out.optimize_one_value] < start_size[smallest]) smallest = out.optimize_one_value;
  out.optimize_start = smallest;
  search s{screen, blank, method, base, scratch, scratch.cell_costs};
  one_value(smallest, colors);
  descend(s, colors);
  out.optimize_cells_changed = 0;
  for (std::size_t c = 0; c < colors.size(); ++c) {
    out.optimize_cells_changed += colors[c] != start[c] ? 1 : 0;
  }
}

}  // namespace advice

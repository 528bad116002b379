// Inside the advice: the single changes of a screen, worked out one by one
// for whoever weighs them, so that the lists and the plan take the same
// changes in the same way.

#ifndef SCREEN_ENCODER_ADVICE_EACH_CHANGE_H
#define SCREEN_ENCODER_ADVICE_EACH_CHANGE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "advice.h"
#include "what_if_tables.h"

namespace advice {

// One single change and the size of "rle3" after it.
struct weighed_change {
  step_kind kind;
  std::uint8_t from;
  std::uint8_t to;
  std::size_t cell;   // for a cell change
  std::size_t cells;  // the cells it changes
  std::size_t size;
  bool keeps_look;  // it changes blank cells only
};

// Calls visit(change) for every single change of the screen of `base`:
// each value cells hold to each colour 0 to 15 (recolourings); with
// `blank_given`, the blank cells of each value alone to each colour; and
// every cell to each colour 0 to 15 but its own. With `keep_look`, only
// the changes that keep the look. Swaps are not single changes.
// Requires: prepare_advice(base). Changes: `scratch`.
template <typename Visit>
void for_each_change(const advice_base& base, what_if_scratch& scratch,
                     const std::array<bool, scan::CELL_COUNT>& blank, bool blank_given,
                     bool keep_look, Visit&& visit) {
  const auto& starts = base.value_start[1];
  std::array<std::size_t, 256> blank_cells{};
  for (std::size_t c = 0; c < static_cast<std::size_t>(scan::CELL_COUNT); ++c) {
    blank_cells[base.colors[c]] += blank[c] ? 1 : 0;
  }
  for (int from = 0; from < 256; ++from) {
    const std::size_t cells = starts[from + 1] - starts[from];
    const bool keeps = blank_cells[from] == cells;
    if (cells == 0 || (keep_look && !keeps)) continue;
    const auto f = static_cast<std::uint8_t>(from);
    for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
      if (to == from) continue;
      const auto t = static_cast<std::uint8_t>(to);
      const std::size_t size = size_with_recoloring(base, scratch, f, t);
      scratch.recoloring_sizes[from][to] = static_cast<std::uint32_t>(size);
      visit(weighed_change{step_kind::recoloring, f, t, 0, cells, size, keeps});
    }
  }
  if (blank_given) {
    for (int from = 0; from < 256; ++from) {
      if (blank_cells[from] == 0) continue;
      std::array<std::uint8_t, 256> map = identity_map();
      for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
        if (to == from) continue;
        map[from] = static_cast<std::uint8_t>(to);
        // Where every cell of the value is blank, it is the recolouring
        // weighed above (which keeps the look).
        const bool whole = blank_cells[from] == std::size_t{starts[from + 1]} - starts[from];
        visit(weighed_change{
            step_kind::blank_recoloring, static_cast<std::uint8_t>(from),
            static_cast<std::uint8_t>(to), 0, blank_cells[from],
            whole ? scratch.recoloring_sizes[from][to] : size_with_map(base, scratch, map, &blank),
            true});
      }
    }
  }
  for (std::size_t cell = 0; cell < static_cast<std::size_t>(scan::CELL_COUNT); ++cell) {
    if (keep_look && !blank[cell]) continue;
    const std::uint8_t from = base.colors[cell];
    std::array<std::size_t, ADVICE_COLOR_COUNT> sizes;
    sizes_with_cell(base, scratch, cell, sizes);
    for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
      if (to == from) continue;
      visit(weighed_change{step_kind::cell, from, static_cast<std::uint8_t>(to), cell, 1, sizes[to],
                           blank[cell]});
    }
  }
}

}  // namespace advice

#endif  // SCREEN_ENCODER_ADVICE_EACH_CHANGE_H

// Advice carried out step by step: --plan, the best single change of the
// screen the steps before left, taken while one saves.

#include <algorithm>

#include "advice.h"
#include "each_change.h"

namespace advice {
namespace {

// A change the plan may take, and the order the plan prefers them in.
struct candidate {
  std::int64_t saves = 0;
  step_kind kind = step_kind::cell;
  std::size_t key = 0;  // from, or the cell
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  std::size_t cells = 0;
  std::size_t rle3_bits = 0;
  bool keeps_look = false;
};

bool better(const candidate& a, const candidate& b) {
  if (a.saves != b.saves) return a.saves > b.saves;
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.key != b.key) return a.key < b.key;
  return a.to < b.to;
}

// The single change that saves the most on the screen of `base`, by
// better(); saves 0 when none saves.
candidate best_change(const advice_base& base, what_if_scratch& scratch,
                      const std::array<bool, scan::CELL_COUNT>& blank,
                      const advice_request& request) {
  candidate best;
  auto offer = [&](const candidate& c) {
    if (c.saves > 0 && (best.saves == 0 || better(c, best))) best = c;
  };
  for_each_change(
      base, scratch, blank, request.blank_given, request.keep_look, [&](const weighed_change& c) {
        offer({static_cast<std::int64_t>(base.rle3_bits) - static_cast<std::int64_t>(c.size),
               c.kind, c.kind == step_kind::cell ? c.cell : c.from, c.from, c.to, c.cells, c.size,
               c.keeps_look});
      });
  return best;
}

}  // namespace

void plan_changes(std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                  std::span<const std::uint8_t> screen,
                  const std::array<bool, scan::CELL_COUNT>& blank, const advice_request& request,
                  advice_base& base, what_if_scratch& scratch, screen_advice& out) {
  out.plan_count = 0;
  const std::size_t steps = std::min(request.plan_steps, MAX_PLAN_STEPS);
  for (std::size_t step = 0; step < steps; ++step) {
    prepare_advice(colors, screen, request.method, base);
    if (step == 0) out.rle3_bits_before_plan = base.rle3_bits;
    const candidate best = best_change(base, scratch, blank, request);
    if (best.saves <= 0) break;
    switch (best.kind) {
      case step_kind::recoloring:
        std::replace(colors.begin(), colors.end(), best.from, best.to);
        break;
      case step_kind::blank_recoloring:
        for (std::size_t c = 0; c < colors.size(); ++c) {
          if (blank[c] && colors[c] == best.from) colors[c] = best.to;
        }
        break;
      case step_kind::cell:
        colors[best.key] = best.to;
        break;
    }
    out.plan[out.plan_count++] = {
        best.kind,  best.from,      best.to,    best.kind == step_kind::cell ? best.key : 0,
        best.cells, best.rle3_bits, best.saves, best.keeps_look};
  }
}

}  // namespace advice

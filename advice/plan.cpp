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

// What the steps so far did, to tell a change that undoes one: for each
// cell, what it held before the last step that changed it and what that
// step saved (-1 where none did); the steps themselves for recolourings.
struct plan_memory {
  std::array<std::uint8_t, scan::CELL_COUNT> held_before{};
  std::array<std::int64_t, scan::CELL_COUNT> saved_by_setter{};
  std::span<const plan_step> steps;
};

// What the step that `c` undoes saved: a cell set back to what it held
// before the step that changed it last (a cell of a recolouring too), or a
// colour recoloured back; -1 when it undoes none.
std::int64_t undone_saving(const candidate& c, const plan_memory& memory) {
  if (c.kind == step_kind::cell) {
    return memory.saved_by_setter[c.key] >= 0 && memory.held_before[c.key] == c.to
               ? memory.saved_by_setter[c.key]
               : -1;
  }
  for (const plan_step& step : memory.steps) {
    if (step.kind == c.kind && step.from == c.to && step.to == c.from) return step.saves;
  }
  return -1;
}

// The single change that saves the most on the screen of `base`, by
// better(), of those that undo no step; one that undoes a step only where
// it saves more than that step did and more than the best of the others.
// Saves 0 when none saves.
candidate best_change(const advice_base& base, what_if_scratch& scratch,
                      const std::array<bool, scan::CELL_COUNT>& blank,
                      const advice_request& request, const plan_memory& memory) {
  candidate best;
  candidate best_undoing;
  auto offer = [&](const candidate& c) {
    if (c.saves <= 0) return;
    const std::int64_t undone = undone_saving(c, memory);
    candidate& kept = undone < 0 ? best : best_undoing;
    if (undone >= 0 && c.saves <= undone) return;
    if (kept.saves == 0 || better(c, kept)) kept = c;
  };
  for_each_change(
      base, scratch, blank, request.blank_given, request.keep_look, [&](const weighed_change& c) {
        offer({static_cast<std::int64_t>(base.rle3_bits) - static_cast<std::int64_t>(c.size),
               c.kind, c.kind == step_kind::cell ? c.cell : c.from, c.from, c.to, c.cells, c.size,
               c.keeps_look});
      });
  return best_undoing.saves > best.saves ? best_undoing : best;
}

}  // namespace

void plan_changes(std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                  std::span<const std::uint8_t> screen,
                  const std::array<bool, scan::CELL_COUNT>& blank, const advice_request& request,
                  advice_base& base, what_if_scratch& scratch, screen_advice& out) {
  out.plan_count = 0;
  const std::size_t steps = std::min(request.plan_steps, MAX_PLAN_STEPS);
  plan_memory memory;
  memory.saved_by_setter.fill(-1);
  for (std::size_t step = 0; step < steps; ++step) {
    prepare_advice(colors, screen, request.method, base);
    if (step == 0) out.rle3_bits_before_plan = base.rle3_bits;
    memory.steps = {out.plan.data(), out.plan_count};
    const candidate best = best_change(base, scratch, blank, request, memory);
    if (best.saves <= 0) break;
    const std::array<std::uint8_t, scan::CELL_COUNT> before = colors;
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
    for (std::size_t c = 0; c < colors.size(); ++c) {
      if (colors[c] == before[c]) continue;
      memory.held_before[c] = before[c];
      memory.saved_by_setter[c] = best.saves;
    }
    out.plan[out.plan_count++] = {
        best.kind,  best.from,      best.to,    best.kind == step_kind::cell ? best.key : 0,
        best.cells, best.rle3_bits, best.saves, best.keeps_look};
  }
}

}  // namespace advice

// The advice on one screen: the changes tried first, a plan or the
// optimizer, every what-if of the lists and the best of each, the notes on
// the inputs, the charges and the pass map.

#include <algorithm>
#include <cstring>

#include "advice.h"
#include "each_change.h"
#include "what_if_tables.h"

namespace advice {
namespace {

// Once MAX_NOTES notes are held, a further one is dropped silently, so the notes added first are
// the ones kept. Longer text is cut to NOTE_SIZE - 1 bytes to leave room for the closing zero.
void add_note(screen_advice& out, const pipeline::text_builder& note) {
  if (out.note_count < MAX_NOTES) {
    auto& slot = out.notes[out.note_count++];
    const std::size_t size = std::min(note.text().size(), NOTE_SIZE - 1);
    std::copy_n(note.text().data(), size, slot.data());
    slot[size] = '\0';
  }
}

// What the encoder does with an input of `size` bytes, when that is not
// exactly CELL_COUNT.
void note_size(screen_advice& out, const char* name, std::size_t size, bool color_plane) {
  const auto cells = static_cast<std::size_t>(scan::CELL_COUNT);
  if (size == cells) {
    return;
  }
  char buffer[NOTE_SIZE];
  pipeline::text_builder note(buffer);
  const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  note.add(name).add(" holds ").add(count(size)).add(size == 1 ? " byte" : " bytes");
  if (size < cells) {
    note.add(", not ").add(count(cells)).add(": ");
    note.add(color_plane ? "the encoder takes " : "the character pass codes ");
    // Cells count from 0, so `size` is also the number of the first cell without a byte: of 1000
    // cells, 999 bytes leave cell 999 alone and 998 bytes leave cells 998 to 999.
    if (size + 1 == cells) {
      note.add("cell ").add(count(cells - 1));
    } else {
      note.add("cells ").add(count(size)).add(" to ").add(count(cells - 1));
    }
    note.add(color_plane ? " as empty" : " with what the colour passes left there");
  } else {
    // Equal sizes returned above and smaller ones took the other branch, so `extra` is at least 1
    // and the unsigned subtraction cannot wrap.
    const std::size_t extra = size - cells;
    note.add(": the encoder reads the first ").add(count(cells)).add(" and ignores ");
    if (extra == 1) {
      note.add("the last one");
    } else if (extra == 2) {
      note.add(
          "the last 2; if the file starts with a 2-byte header (a load address), the picture "
          "moves two cells to the right and its last two cells are lost");
    } else {
      note.add("the other ").add(count(extra));
    }
  }
  add_note(out, note);
}

// What 0xFF among cells 1 to 999 of the colour plane does to the walks.
void note_sentinels(screen_advice& out, const std::array<std::uint8_t, scan::CELL_COUNT>& colors) {
  // The count starts at cell 1, so a 0xFF in cell 0 is left out and gives no note by itself.
  const auto sentinels =
      static_cast<std::int64_t>(std::count(colors.begin() + 1, colors.end(), scan::SENTINEL_BYTE));
  if (sentinels == 0) {
    return;
  }
  char buffer[NOTE_SIZE];
  pipeline::text_builder note(buffer);
  note.add("the colour plane holds 0xFF in ")
      .add(sentinels)
      .add(sentinels == 1 ? " cell" : " cells")
      .add(" among 1 to ")
      .add(static_cast<std::int64_t>(scan::CELL_COUNT - 1))
      .add(": the walks step over ")
      .add(sentinels == 1 ? "it" : "them")
      .add(", which yield no bit, and each pass meets its first ")
      .add(sentinels)
      .add(sentinels == 1 ? " cell" : " cells")
      .add(" again at its end");
  add_note(out, note);
}

// Larger savings first, then the lower `from`, then the lower `to`. A list holds each pair once at
// most, so no two entries tie and the result is fixed although std::partial_sort is not stable.
bool recoloring_first(const recoloring& a, const recoloring& b) {
  if (a.saves != b.saves) return a.saves > b.saves;
  if (a.from != b.from) return a.from < b.from;
  return a.to < b.to;
}

bool cell_change_first(const cell_change& a, const cell_change& b) {
  if (a.saves != b.saves) return a.saves > b.saves;
  if (a.cell != b.cell) return a.cell < b.cell;
  return a.to < b.to;
}

bool swap_first(const color_swap& a, const color_swap& b) {
  if (a.saves != b.saves) return a.saves > b.saves;
  if (a.a != b.a) return a.a < b.a;
  return a.b < b.b;
}

// Both sizes become signed before the subtraction, so a size that grew would give a negative
// saving and not a huge unsigned one.
std::int64_t saved(std::size_t now, std::size_t after) {
  return static_cast<std::int64_t>(now) - static_cast<std::int64_t>(after);
}

// Keeps the first `top` of `n` entries, best first.
template <typename Entries, typename Before>
std::size_t keep_best(Entries& entries, std::size_t n, std::size_t top, Before before) {
  const std::size_t kept = std::min(n, top);
  // Only the first `kept` entries end up in order. The others stay in the array behind them,
  // unsorted but intact, and best_saving reads them too.
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept),
                    entries.begin() + static_cast<std::ptrdiff_t>(n), before);
  return kept;
}

// The lists on the screen of `base`.
void list_changes(const advice_base& base, what_if_scratch& scratch, const advice_request& request,
                  screen_advice& out) {
  const auto& starts = base.value_start[1];
  // The starts are running totals over the values, so neighbours differ by the number of cells
  // holding `v`: starts of 40 and 52 mean 12 cells.
  auto cells_of = [&](int v) { return static_cast<std::size_t>(starts[v + 1] - starts[v]); };
  std::array<std::size_t, 256> blank_cells{};
  for (std::size_t c = 0; c < static_cast<std::size_t>(scan::CELL_COUNT); ++c) {
    blank_cells[base.colors[c]] += out.blank[c] ? 1 : 0;
  }
  const bool keep_look = request.keep_look;

  // Recolourings, blank recolourings and single cells, each saving one
  // listed; for each cell its best targets.
  std::size_t recolorings = 0;
  std::size_t blank_recolorings = 0;
  std::size_t cell_changes = 0;
  // A saving of 0 marks a cell that no change improves. Its `best_to` of 0 is also a real colour,
  // so read the saving before the target.
  out.best_to.fill(0);
  out.best_saves.fill(0);
  for_each_change(
      base, scratch, out.blank, request.blank_given, keep_look, [&](const weighed_change& c) {
        // Changes that leave the size equal or larger stop here, so every listed saving is at
        // least 1.
        if (c.size >= base.rle3_bits) return;
        const std::int64_t saves = saved(base.rle3_bits, c.size);
        switch (c.kind) {
          case step_kind::recoloring:
            out.recolorings[recolorings++] = {c.from, c.to, c.cells, c.size, saves, c.keeps_look};
            break;
          case step_kind::blank_recoloring:
            out.blank_recolorings[blank_recolorings++] = {c.from, c.to,  c.cells,
                                                          c.size, saves, true};
            break;
          case step_kind::cell:
            out.cell_changes[cell_changes++] = {c.cell, c.from, c.to, c.size, saves, c.keeps_look};
            // The strict comparison keeps the first of equals, and for_each_change visits a cell's
            // targets in rising order: if colours 3 and 7 both save 5 bits, 3 stays.
            if (saves > out.best_saves[c.cell]) {
              out.best_saves[c.cell] = saves;
              out.best_to[c.cell] = c.to;
            }
            break;
        }
      });
  // The full count is stored beside the kept one, since keep_best returns no more than
  // `request.top`.
  out.saving_cell_changes = cell_changes;
  out.cell_change_count = keep_best(out.cell_changes, cell_changes, request.top, cell_change_first);
  out.saving_recolorings = recolorings;
  out.recoloring_count = keep_best(out.recolorings, recolorings, request.top, recoloring_first);
  out.saving_blank_recolorings = blank_recolorings;
  out.blank_recoloring_count =
      keep_best(out.blank_recolorings, blank_recolorings, request.top, recoloring_first);

  // Swaps: two colour values 0 to 15 that cells hold, exchanged.
  std::size_t swaps = 0;
  for (int a = 0; a < ADVICE_COLOR_COUNT; ++a) {
    for (int b = a + 1; b < ADVICE_COLOR_COUNT; ++b) {
      // With one of the two colours held by no cell, the exchange would only recolour the other,
      // which the recolourings above already cover.
      if (cells_of(a) == 0 || cells_of(b) == 0) continue;
      // A swap touches every cell of both colours, so it keeps the look only if all of them are
      // blank. One cell with ink in either colour is enough to lose it.
      const bool keeps = blank_cells[a] == cells_of(a) && blank_cells[b] == cells_of(b);
      if (keep_look && !keeps) continue;
      std::array<std::uint8_t, 256> map = identity_map();
      map[a] = static_cast<std::uint8_t>(b);
      map[b] = static_cast<std::uint8_t>(a);
      const std::size_t size = size_with_map(base, scratch, map);
      if (size < base.rle3_bits) {
        out.swaps[swaps++] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), size,
                              saved(base.rle3_bits, size), keeps};
      }
    }
  }
  out.saving_swaps = swaps;
  out.swap_count = keep_best(out.swaps, swaps, request.top, swap_first);
}

}  // namespace

// The stages share `changed`: the colours as loaded, then the tried changes, then the plan or the
// optimizer. The lists, charges and pass map describe the plane that results, not the one in the
// file. `base` and `scratch` are working storage and are overwritten.
void advise_screen(const screen_files& files, const advice_request& request, advice_base& base,
                   what_if_scratch& scratch, screen_advice& out) {
  const std::span<const std::uint8_t> colors = files.colors;
  const std::span<const std::uint8_t> screen = files.screen;
  out.note_count = 0;
  note_size(out, "colors.bin", files.colors_size, true);
  note_size(out, "screen.bin", files.screen_size, false);

  pipeline::loaded_planes planes;
  pipeline::load_planes(colors, screen, planes);
  const std::span<const std::uint8_t> screen_start =
      screen.first(std::min<std::size_t>(screen.size(), scan::CELL_COUNT));
  out.blank_given = request.blank_given;
  out.keep_look = request.keep_look;
  out.blank.fill(false);
  // Cells past the end of a short screen stay not blank: with 900 bytes, that is cell 900 onwards.
  // Without blank codes the loop does not run and no cell is blank.
  for (std::size_t c = 0; c < screen_start.size() && request.blank_given; ++c) {
    out.blank[c] = request.blank_codes[screen_start[c]];
  }

  // --try: whole colours all at once (1=2,2=1 swaps the two), then cells.
  out.tried_count = std::min(request.tried.size(), MAX_TRIED);
  std::copy_n(request.tried.begin(), out.tried_count, out.tried.begin());
  out.tried_cell_count = std::min(request.tried_cells.size(), MAX_TRIED_CELLS);
  std::copy_n(request.tried_cells.begin(), out.tried_cell_count, out.tried_cells.begin());
  std::array<std::uint8_t, 256> tried_map = identity_map();
  for (std::size_t i = 0; i < out.tried_count; ++i) tried_map[out.tried[i].from] = out.tried[i].to;
  std::array<std::uint8_t, scan::CELL_COUNT> changed = planes.colors;
  if (out.tried_count != 0 || out.tried_cell_count != 0) {
    // The size before the tried changes is measured on the untouched planes, and only when
    // something is tried. Otherwise `rle3_bits_before` is not written.
    pipeline::encode_screen(planes.colors, screen_start, scratch.encoded);
    out.rle3_bits_before = scratch.encoded.rle3_size;
    for (std::uint8_t& cell : changed) cell = tried_map[cell];
    // Single cells come after the map, so they override it and are not mapped themselves: with
    // 1=2,@5=1 cell 5 ends as 1.
    for (std::size_t i = 0; i < out.tried_cell_count; ++i) {
      changed[out.tried_cells[i].cell] = out.tried_cells[i].to;
    }
  }

  out.plan_asked = request.plan_steps;
  out.plan_count = 0;
  out.plan_try_size = 0;
  out.optimized = false;
  // A plan takes precedence: when both are asked for, the optimizer does not run.
  if (request.plan_steps != 0) {
    plan_changes(changed, screen_start, out.blank, request, base, scratch, out);
    // The planned plane at once: the whole-colour maps of --try and of the
    // plan's recolourings, made into one map of the values as read, then
    // every cell that differs from what it makes.
    std::array<std::uint8_t, 256> plan_map = tried_map;
    for (std::size_t i = 0; i < out.plan_count; ++i) {
      if (out.plan[i].kind != step_kind::recoloring) continue;
      // The step is applied to what each value has become, not to the value as read. After a tried
      // 1=2, a step from 2 to 5 turns entries 1 and 2 both into 5, so one pass of the map equals
      // the whole sequence.
      for (std::uint8_t& v : plan_map) {
        if (v == out.plan[i].from) v = out.plan[i].to;
      }
    }
    std::array<bool, 256> held{};
    for (const std::uint8_t v : planes.colors) held[v] = true;
    // Values named in the tried list count as held even if no cell has them, so their changes are
    // still written out.
    for (std::size_t i = 0; i < out.tried_count; ++i) held[out.tried[i].from] = true;
    pipeline::text_builder plan_try(out.plan_try);
    bool first = true;
    for (int v = 0; v < 256; ++v) {
      // A value whose steps lead back to itself needs no entry: 1 to 2 and later 2 to 1 leaves 1
      // as it was, while 2=1 is still written.
      if (!held[v] || plan_map[v] == v) continue;
      const color_change change = {static_cast<std::uint8_t>(v), plan_map[v]};
      add_try_change(plan_try.add(first ? "" : ","), change);
      first = false;
    }
    for (std::size_t c = 0; c < changed.size(); ++c) {
      // The map is looked up with the colour as read, because a tried list is applied that way. A
      // cell read as 1 that the map makes 2 but that ended as 6 gets its own entry for 6.
      if (changed[c] == plan_map[planes.colors[c]]) continue;
      add_try_cell(plan_try.add(first ? "" : ","), c, changed[c]);
      first = false;
    }
    out.plan_try_size = plan_try.text().size();
  } else if (request.optimize) {
    out.optimized = true;
    optimize_blanks(changed, screen_start, out.blank, request.method, base, scratch, out);
  }

  // The steps above may have left `base` on some other plane. It must be rebuilt for the final
  // colours here, before anything below reads it.
  prepare_advice(changed, screen_start, request.method, base);
  note_sentinels(out, base.colors);
  out.rle3_bits = base.rle3_bits;
  list_changes(base, scratch, request, out);

  out.colors = base.colors;
  out.characters = base.characters;
  out.screen_size = base.screen_size;
  charge_cells(base, out.charges);
  out.has_bits.fill(false);
  for (std::size_t b = 0; b < base.bit_count; ++b) {
    // Several bits can come from one cell and set the same flag; a cell that yields no bit keeps
    // false.
    out.has_bits[base.origins.cell[b]] = true;
  }
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const std::uint8_t value = base.colors[i];
    out.pass_map[i / scan::COLUMN_COUNT][i % scan::COLUMN_COUNT] =
        pipeline::pass_map_symbol(value == 0, scan::color_pass_of(value));
  }
}

// Starts at 0, so the result is 0 and never negative when nothing saves. With `keeping_look`, only
// changes confined to blank cells count.
std::int64_t best_saving(const screen_advice& advice, bool keeping_look) {
  std::int64_t best = 0;
  auto offer = [&](std::int64_t saves, bool keeps) {
    if (!keeping_look || keeps) best = std::max(best, saves);
  };
  // All that save, not only the listed: the lists hold them all, the
  // listed first.
  for (std::size_t i = 0; i < advice.saving_recolorings; ++i) {
    offer(advice.recolorings[i].saves, advice.recolorings[i].keeps_look);
  }
  for (std::size_t i = 0; i < advice.saving_blank_recolorings; ++i) {
    offer(advice.blank_recolorings[i].saves, true);
  }
  for (std::size_t i = 0; i < advice.saving_swaps; ++i) {
    offer(advice.swaps[i].saves, advice.swaps[i].keeps_look);
  }
  // One entry per cell is enough in both modes: whether a cell's change keeps the look depends on
  // the cell being blank, not on the target colour.
  for (std::size_t c = 0; c < advice.best_saves.size(); ++c) {
    offer(advice.best_saves[c], advice.blank[c]);
  }
  return best;
}

}  // namespace advice

// The advice as one JSON object, for scripts.

#include "advice.h"

namespace advice {
using pipeline::json_object;

// Writes the object from top to bottom through one builder over `out` and returns the length of
// the text built. Blocks that depend on how the advice was made (tried, plan, optimized, blank
// recolourings) end in their own comma and are followed by a member that is always written, so
// leaving one out keeps the JSON well formed. A new optional block must do the same and stay above
// the pass map.
std::size_t format_advice_json(const screen_advice& advice, std::span<char> out) {
  pipeline::text_builder json(out);
  json.add("{\n  \"rle3_bits\": ")
      .add(static_cast<std::int64_t>(advice.rle3_bits))
      .add(",\n  \"rle3_bytes\": ")
      .add(static_cast<std::int64_t>(packed_bytes(advice.rle3_bits)))
      .add(",\n  \"notes\": [");
  // The notes hold no quote, backslash or control character: nothing to escape.
  for (std::size_t i = 0; i < advice.note_count; ++i) {
    // The comma goes before each note but the first, so none trails after the last.
    json.add(i == 0 ? "\n    \"" : ",\n    \"").add(advice.notes[i].data()).add("\"");
  }
  // Without notes the bracket closes on the same line, giving "notes": [].
  json.add(advice.note_count == 0 ? "],\n" : "\n  ],\n");
  if (advice.tried_count != 0 || advice.tried_cell_count != 0) {
    json.add("  \"tried\": {\"changes\": [");
    // Shared by both loops, so that the first cell change gets a comma exactly when a colour
    // change came before it. One colour change and two cell changes give three strings and two
    // commas.
    bool first = true;
    for (std::size_t i = 0; i < advice.tried_count; ++i, first = false) {
      add_try_change(json.add(first ? "\"" : ", \""), advice.tried[i]);
      json.add("\"");
    }
    for (std::size_t i = 0; i < advice.tried_cell_count; ++i, first = false) {
      add_try_cell(json.add(first ? "\"" : ", \""), advice.tried_cells[i].cell,
                   advice.tried_cells[i].to);
      json.add("\"");
    }
    json.add("], \"rle3_bits_before\": ")
        .add(static_cast<std::int64_t>(advice.rle3_bits_before))
        .add("},\n");
  }
  // Tests the steps asked for, not those found: a plan without a step still writes an empty list
  // and the bits it started from.
  if (advice.plan_asked != 0) {
    json.add("  \"plan\": [\n");
    for (std::size_t i = 0; i < advice.plan_count; ++i) {
      const plan_step& p = advice.plan[i];
      json.add("    ");
      json_object step{json};
      step.text("kind", p.kind == step_kind::recoloring         ? "recoloring"
                        : p.kind == step_kind::blank_recoloring ? "blank_recoloring"
                                                                : "cell")
          .field("from", p.from)
          .field("to", p.to);
      // Only a step of kind "cell" has this key, so a script has to look at "kind" before it reads
      // "cell".
      if (p.kind == step_kind::cell) step.field("cell", static_cast<std::int64_t>(p.cell));
      step.field("cells", static_cast<std::int64_t>(p.cells))
          .field("rle3_bits", static_cast<std::int64_t>(p.rle3_bits))
          .field("saves", p.saves);
      if (advice.blank_given) step.flag("keeps_look", p.keeps_look);
      // The argument tells whether this is the list's last object, which takes no comma after it.
      step.close(i + 1 == advice.plan_count);
    }
    // The text goes in with its stored size, so its end does not depend on a terminator.
    json.add("  ],\n  \"plan_try\": \"")
        .add({advice.plan_try.data(), advice.plan_try_size})
        .add("\",\n  \"rle3_bits_before_plan\": ")
        .add(static_cast<std::int64_t>(advice.rle3_bits_before_plan))
        .add(",\n");
  }
  if (advice.optimized) {
    json.add("  \"optimized\": ");
    // The "rle3_bits" in here repeats the one at the top of the object, beside the size before the
    // search. ADVICE_COLOR_COUNT as the start marks a search from the colours as read; any other
    // start reads "one_value". More members follow, hence close(false).
    json_object{json}
        .field("rle3_bits_before", static_cast<std::int64_t>(advice.rle3_bits_before_optimize))
        .field("rle3_bits", static_cast<std::int64_t>(advice.rle3_bits))
        .field("cells_changed", static_cast<std::int64_t>(advice.optimize_cells_changed))
        .text("start", advice.optimize_start == ADVICE_COLOR_COUNT ? "as_read" : "one_value")
        .field("one_value", advice.optimize_one_value)
        .field("rle3_bits_one_value", static_cast<std::int64_t>(advice.rle3_bits_one_value))
        .close(false);
  }
  // All that save, beside the lists that --top cuts.
  json.add("  \"recolorings_total\": ")
      .add(static_cast<std::int64_t>(advice.saving_recolorings))
      .add(",\n  \"cell_changes_total\": ")
      .add(static_cast<std::int64_t>(advice.saving_cell_changes))
      .add(",\n  \"swaps_total\": ")
      .add(static_cast<std::int64_t>(advice.saving_swaps))
      .add(",\n");
  // keeps_look only where --blank tells which cells show no colour.
  auto look = [&](json_object& o, bool keeps) -> json_object& {
    // Returns the same object with or without the flag, so that callers can chain close() either
    // way.
    return advice.blank_given ? o.flag("keeps_look", keeps) : o;
  };
  auto add_recolorings = [&](std::string_view key, const auto& list, std::size_t count) {
    json.add("  \"").add(key).add("\": [\n");
    for (std::size_t i = 0; i < count; ++i) {
      const recoloring& r = list[i];
      json.add("    ");
      json_object o{json};
      o.field("from", r.from)
          .field("to", r.to)
          .field("cells", static_cast<std::int64_t>(r.cells))
          .field("rle3_bits", static_cast<std::int64_t>(r.rle3_bits))
          .field("saves", r.saves);
      // The key also decides the fields: entries under any key but "recolorings" get no
      // "keeps_look". Renaming that key at the call alone would drop the flag.
      if (key == "recolorings") look(o, r.keeps_look);
      o.close(i + 1 == count);
    }
    json.add("  ],\n");
  };
  add_recolorings("recolorings", advice.recolorings, advice.recoloring_count);
  if (advice.blank_given) {
    json.add("  \"blank_recolorings_total\": ")
        .add(static_cast<std::int64_t>(advice.saving_blank_recolorings))
        .add(",\n");
    add_recolorings("blank_recolorings", advice.blank_recolorings, advice.blank_recoloring_count);
  }
  json.add("  \"swaps\": [\n");
  for (std::size_t i = 0; i < advice.swap_count; ++i) {
    const color_swap& w = advice.swaps[i];
    json.add("    ");
    json_object o{json};
    o.field("a", w.a)
        .field("b", w.b)
        .field("rle3_bits", static_cast<std::int64_t>(w.rle3_bits))
        .field("saves", w.saves);
    look(o, w.keeps_look).close(i + 1 == advice.swap_count);
  }
  json.add("  ],\n  \"cell_changes\": [\n");
  for (std::size_t i = 0; i < advice.cell_change_count; ++i) {
    const cell_change& c = advice.cell_changes[i];
    json.add("    ");
    json_object o{json};
    // Cells are numbered row by row; with 40 columns, cell 85 is row 2, column 5.
    o.field("cell", static_cast<std::int64_t>(c.cell))
        .field("row", static_cast<std::int64_t>(c.cell / scan::COLUMN_COUNT))
        .field("column", static_cast<std::int64_t>(c.cell % scan::COLUMN_COUNT))
        .field("from", c.from)
        .field("to", c.to)
        .field("rle3_bits", static_cast<std::int64_t>(c.rle3_bits))
        .field("saves", c.saves);
    look(o, c.keeps_look).close(i + 1 == advice.cell_change_count);
  }
  json.add("  ],\n  \"charges\": [\n");
  // One inner array for each row of the screen, so charges[r][c] in the JSON is cell r *
  // COLUMN_COUNT + c.
  for (int row = 0; row < scan::ROW_COUNT; ++row) {
    json.add("    [");
    for (int column = 0; column < scan::COLUMN_COUNT; ++column) {
      json.add(column == 0 ? "" : ", ");
      json.add_shortest(advice.charges[row * scan::COLUMN_COUNT + column]);
    }
    json.add(row + 1 == scan::ROW_COUNT ? "]\n" : "],\n");
  }
  json.add("  ],\n");
  // The last member: the closing brace comes straight after it.
  pipeline::add_pass_map_json(json, advice.pass_map);
  json.add("}\n");
  return json.text().size();
}

}  // namespace advice

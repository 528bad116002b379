// The advice as text: the size of "rle3" in bits and bytes, a plan or what
// --optimize did, the notes, the lists in aligned columns, and the cost map.

#include <algorithm>

#include "advice.h"

namespace advice {
namespace {

// Ends the line itself, so a caller writes its label first, without a line break.
void add_size(pipeline::text_builder& text, std::size_t bits) {
  const std::size_t bytes = packed_bytes(bits);
  text.add(static_cast<std::int64_t>(bits))
      .add(bits == 1 ? " bit, " : " bits, ")
      .add(static_cast<std::int64_t>(bytes))
      .add(bytes == 1 ? " byte" : " bytes")
      .add(" packed eight bits to a byte\n");
}

// The difference of the two packed sizes, not the saved bits divided by eight: going from 100 to
// 98 bits saves 2 bits but 0 bytes. Both sizes become signed before the subtraction, so a larger
// `after` gives a negative number instead of wrapping.
std::int64_t bytes_saved(std::size_t now, std::size_t after) {
  return static_cast<std::int64_t>(packed_bytes(now)) -
         static_cast<std::int64_t>(packed_bytes(after));
}

// " (the best 10 of 37):", ": none", or with --top 0 ": 37, none listed".
void add_list_head(pipeline::text_builder& text, std::string_view what, std::size_t shown,
                   std::size_t saving) {
  text.add("\n").add(what).add(" that save bits");
  // `saving` counts all changes that save, `shown` those listed. The total is tested first, so
  // that "none listed" appears only where there was something to list.
  if (saving == 0) {
    text.add(": none\n");
    return;
  }
  if (shown == 0) {  // --top 0
    text.add(": ").add(static_cast<std::int64_t>(saving)).add(", none listed\n");
    return;
  }
  text.add(" (the best ")
      .add(static_cast<std::int64_t>(shown))
      .add(" of ")
      .add(static_cast<std::int64_t>(saving))
      .add("):\n");
}

// "yes" or "no" in a column of its own, with --blank.
void add_look(pipeline::text_builder& text, const screen_advice& advice, bool keeps) {
  // Both words fill six characters, the width of the "  look" heading that add_change_list and
  // add_plan append under the same condition.
  if (advice.blank_given) text.add(keeps ? "   yes" : "    no");
}

void add_change_list(pipeline::text_builder& text, const screen_advice& advice, const char* what,
                     const char* columns, std::size_t shown, std::size_t saving) {
  add_list_head(text, what, shown, saving);
  // No column headings without rows; the caller's loop then prints nothing either.
  if (shown != 0) {
    text.add(columns).add(advice.blank_given ? "  look\n" : "\n");
  }
}

void add_recolorings(pipeline::text_builder& text, const screen_advice& advice, const char* what,
                     std::span<const recoloring> list, std::size_t saving) {
  // The headings end where the padded columns below end: widths 5, 6, 7, 11, 7 and 7. Change a
  // heading and its width together.
  add_change_list(text, advice, what, " from    to  cells  rle3_bits  saves  bytes", list.size(),
                  saving);
  for (const recoloring& r : list) {
    text.add_padded(r.from, 5)
        .add_padded(r.to, 6)
        .add_padded(static_cast<std::int64_t>(r.cells), 7)
        .add_padded(static_cast<std::int64_t>(r.rle3_bits), 11)
        .add_padded(r.saves, 7)
        .add_padded(bytes_saved(advice.rle3_bits, r.rle3_bits), 7);
    add_look(text, advice, r.keeps_look);
    text.add("\n");
  }
}

// The tried changes as --try takes them.
void add_tried(pipeline::text_builder& text, const screen_advice& advice) {
  // Carried from the first loop into the second, so that a comma also parts the last colour change
  // from the first cell change.
  bool first = true;
  for (std::size_t i = 0; i < advice.tried_count; ++i, first = false) {
    add_try_change(text.add(first ? "" : ","), advice.tried[i]);
  }
  for (std::size_t i = 0; i < advice.tried_cell_count; ++i, first = false) {
    add_try_cell(text.add(first ? "" : ","), advice.tried_cells[i].cell, advice.tried_cells[i].to);
  }
}

void add_plan(pipeline::text_builder& text, const screen_advice& advice) {
  text.add("plan of ")
      .add(static_cast<std::int64_t>(advice.plan_asked))
      .add(advice.plan_asked == 1 ? " step" : " steps")
      .add(" from ")
      .add(static_cast<std::int64_t>(advice.rle3_bits_before_plan))
      .add(" bits");
  // Ends here without a table or a --try line, but with a line break, since the caller goes on
  // with the label of the final size.
  if (advice.plan_count == 0) {
    text.add(": no change saves a bit\n");
    return;
  }
  // The plan may stop early: with 5 steps asked for and 3 found, the head reads "plan of 5 steps",
  // then "ended after 3".
  if (advice.plan_count < advice.plan_asked) {
    text.add(", ended after ")
        .add(static_cast<std::int64_t>(advice.plan_count))
        .add(" where no change saves more");
  }
  text.add(":\n step  change                    cells  rle3_bits  saves")
      .add(advice.blank_given ? "  look\n" : "\n");
  for (std::size_t i = 0; i < advice.plan_count; ++i) {
    const plan_step& p = advice.plan[i];
    // The change is put together in a buffer of its own, so that its several parts can be padded
    // as one column of 24 characters.
    char what_buffer[64];
    pipeline::text_builder what(what_buffer);
    switch (p.kind) {
      case step_kind::recoloring:
        what.add("colour ").add(p.from).add(" to ").add(p.to);
        break;
      case step_kind::blank_recoloring:
        what.add("blank ").add(p.from).add(" to ").add(p.to);
        break;
      case step_kind::cell:
        what.add("cell ").add(static_cast<std::int64_t>(p.cell)).add(" to ").add(p.to);
        break;
    }
    // Steps are numbered from 1, while the array starts at 0.
    text.add_padded(static_cast<std::int64_t>(i + 1), 5)
        .add("  ")
        .add_padded({what.text().data(), what.text().size()}, 24, false)
        .add_padded(static_cast<std::int64_t>(p.cells), 7)
        .add_padded(static_cast<std::int64_t>(p.rle3_bits), 11)
        .add_padded(p.saves, 7);
    add_look(text, advice, p.keeps_look);
    text.add("\n");
  }
  text.add("the plan as --try: ").add({advice.plan_try.data(), advice.plan_try_size}).add("\n");
}

}  // namespace

// Each path through the blocks for --try, the plan and --optimize leaves exactly one label open at
// the end of the text, and the add_size after them completes that line. A new block there has to
// end in such a label too. The notes, the lists and the cost map follow in a fixed order.
std::size_t format_advice_text(const screen_advice& advice, std::span<char> out) {
  pipeline::text_builder text(out);
  if (advice.tried_count != 0 || advice.tried_cell_count != 0) {
    text.add("rle3 before --try ");
    add_tried(text, advice);
    text.add(": ");
    add_size(text, advice.rle3_bits_before);
    // The label stays empty when a plan or --optimize follows, as that block writes its own before
    // the final size.
    text.add(advice.plan_asked != 0 || advice.optimized ? "" : "rle3 after it: ");
  } else {
    text.add(advice.plan_asked != 0 || advice.optimized ? "" : "rle3: ");
  }
  // The plan comes first: if both are set, only the plan is described here.
  if (advice.plan_asked != 0) {
    add_plan(text, advice);
    text.add("rle3 after the plan: ");
  } else if (advice.optimized) {
    // Gives the size before and after the search, then the best size with one value in every blank
    // cell, to compare the result with. As in the JSON, a start of ADVICE_COLOR_COUNT means the
    // search began from the plane as it was.
    text.add("--optimize changed ")
        .add(static_cast<std::int64_t>(advice.optimize_cells_changed))
        .add(advice.optimize_cells_changed == 1 ? " blank cell" : " blank cells")
        .add(": from ")
        .add(static_cast<std::int64_t>(advice.rle3_bits_before_optimize))
        .add(" to ")
        .add(static_cast<std::int64_t>(advice.rle3_bits))
        .add(" bits, searching from ")
        .add(advice.optimize_start == ADVICE_COLOR_COUNT ? "the plane as it was"
                                                         : "every blank cell one value")
        .add("\nevery blank cell ")
        .add(static_cast<std::int64_t>(advice.optimize_one_value))
        .add(" (the best one value): ")
        .add(static_cast<std::int64_t>(advice.rle3_bits_one_value))
        .add(" bits\nrle3 optimized: ");
  }
  add_size(text, advice.rle3_bits);
  for (std::size_t i = 0; i < advice.note_count; ++i) {
    text.add("note: ").add(advice.notes[i].data()).add("\n");
  }
  if (advice.keep_look) {
    text.add("note: only changes that keep the look are listed\n");
  }

  // The span covers just the first recoloring_count entries; its length becomes the number shown
  // in the list's head.
  add_recolorings(text, advice, "recolourings",
                  {advice.recolorings.data(), advice.recoloring_count}, advice.saving_recolorings);
  if (advice.blank_given) {
    add_recolorings(text, advice, "blank recolourings",
                    {advice.blank_recolorings.data(), advice.blank_recoloring_count},
                    advice.saving_blank_recolorings);
  }
  add_change_list(text, advice, "swaps", "    a     b  rle3_bits  saves  bytes", advice.swap_count,
                  advice.saving_swaps);
  for (std::size_t i = 0; i < advice.swap_count; ++i) {
    const color_swap& w = advice.swaps[i];
    text.add_padded(w.a, 5)
        .add_padded(w.b, 6)
        .add_padded(static_cast<std::int64_t>(w.rle3_bits), 11)
        .add_padded(w.saves, 7)
        .add_padded(bytes_saved(advice.rle3_bits, w.rle3_bits), 7);
    add_look(text, advice, w.keeps_look);
    text.add("\n");
  }

  // The same entries as the JSON's: --top counts changes alike in both.
  add_change_list(text, advice, "single-cell changes",
                  " cell  row  column  from    to  rle3_bits  saves  bytes",
                  advice.cell_change_count, advice.saving_cell_changes);
  for (std::size_t i = 0; i < advice.cell_change_count; ++i) {
    const cell_change& e = advice.cell_changes[i];
    // Widths 5, 5, 8, 6, 6, 11, 7 and 7 match the headings passed above. Row and column come from
    // the cell's number, counted row by row.
    text.add_padded(static_cast<std::int64_t>(e.cell), 5)
        .add_padded(static_cast<std::int64_t>(e.cell / scan::COLUMN_COUNT), 5)
        .add_padded(static_cast<std::int64_t>(e.cell % scan::COLUMN_COUNT), 8)
        .add_padded(e.from, 6)
        .add_padded(e.to, 6)
        .add_padded(static_cast<std::int64_t>(e.rle3_bits), 11)
        .add_padded(e.saves, 7)
        .add_padded(bytes_saved(advice.rle3_bits, e.rle3_bits), 7);
    add_look(text, advice, e.keeps_look);
    text.add("\n");
  }

  text.add(
      "\ncost map: the bits of rle3 charged to each cell, rounded; . no bit, + 10 or "
      "more\n");
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const std::int64_t bits = round_charge(advice.charges[i]);
    // has_bits is asked before the rounded charge, so a cell with bits whose charge rounds to 0
    // shows 0, not a dot. From 10 on a plus stands in, because a second digit would push the rest
    // of the row out of line.
    const char shown = !advice.has_bits[i] ? '.' : bits >= 10 ? '+' : static_cast<char>('0' + bits);
    // Passed with its length of 1, as a lone char has no terminator.
    text.add({&shown, 1});
    // Breaks the line after the last column, so that each line of the map is one row of the
    // screen.
    if (i % scan::COLUMN_COUNT == scan::COLUMN_COUNT - 1) {
      text.add("\n");
    }
  }
  return text.text().size();
}

}  // namespace advice

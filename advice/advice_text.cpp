// The advice as text: the size of "rle3" in bits and bytes, the notes, the
// two lists in aligned columns, and the cost map.

#include "advice.h"

namespace advice {
namespace {

void add_size(pipeline::text_builder& text, std::size_t bits) {
  const std::size_t bytes = packed_bytes(bits);
  text.add(static_cast<std::int64_t>(bits))
      .add(bits == 1 ? " bit, " : " bits, ")
      .add(static_cast<std::int64_t>(bytes))
      .add(bytes == 1 ? " byte" : " bytes")
      .add(" packed eight bits to a byte\n");
}

std::int64_t bytes_saved(std::size_t now, std::size_t after) {
  return static_cast<std::int64_t>(packed_bytes(now)) -
         static_cast<std::int64_t>(packed_bytes(after));
}

// " (the best 10 of 37):", ": none", or with --top 0 ": 37, none listed".
void add_list_head(pipeline::text_builder& text, std::string_view what, std::size_t shown,
                   std::size_t saving) {
  text.add("\n").add(what).add(" that save bits");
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

}  // namespace

std::size_t format_advice_text(const screen_advice& advice, std::span<char> out) {
  pipeline::text_builder text(out);
  if (advice.tried_count != 0) {
    text.add("rle3 before --try ");
    for (std::size_t i = 0; i < advice.tried_count; ++i) {
      text.add(i == 0 ? "" : ",").add(advice.tried[i].from).add("=").add(advice.tried[i].to);
    }
    text.add(": ");
    add_size(text, advice.rle3_bits_before);
    text.add("rle3 after it: ");
  } else {
    text.add("rle3: ");
  }
  add_size(text, advice.rle3_bits);
  for (std::size_t i = 0; i < advice.note_count; ++i) {
    text.add("note: ").add(advice.notes[i].data()).add("\n");
  }

  add_list_head(text, "recolourings", advice.recoloring_count, advice.saving_recolorings);
  if (advice.recoloring_count != 0) {
    text.add(" from    to  cells  rle3_bits  saves  bytes\n");
  }
  for (std::size_t i = 0; i < advice.recoloring_count; ++i) {
    const recoloring& r = advice.recolorings[i];
    text.add_padded(r.from, 5)
        .add_padded(r.to, 6)
        .add_padded(static_cast<std::int64_t>(r.cells), 7)
        .add_padded(static_cast<std::int64_t>(r.rle3_bits), 11)
        .add_padded(r.saves, 7)
        .add_padded(bytes_saved(advice.rle3_bits, r.rle3_bits), 7)
        .add("\n");
  }

  add_list_head(text, "single-cell changes", advice.cell_change_count, advice.saving_cell_changes);
  if (advice.cell_change_count != 0) {
    text.add(" cell  row  column  from    to  rle3_bits  saves  bytes\n");
  }
  for (std::size_t i = 0; i < advice.cell_change_count; ++i) {
    const cell_change& c = advice.cell_changes[i];
    text.add_padded(static_cast<std::int64_t>(c.cell), 5)
        .add_padded(static_cast<std::int64_t>(c.cell / scan::COLUMN_COUNT), 5)
        .add_padded(static_cast<std::int64_t>(c.cell % scan::COLUMN_COUNT), 8)
        .add_padded(c.from, 6)
        .add_padded(c.to, 6)
        .add_padded(static_cast<std::int64_t>(c.rle3_bits), 11)
        .add_padded(c.saves, 7)
        .add_padded(bytes_saved(advice.rle3_bits, c.rle3_bits), 7)
        .add("\n");
  }

  text.add(
      "\ncost map: the bits of rle3 charged to each cell, rounded; . no bit, + 10 or "
      "more\n");
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const std::int64_t bits = round_charge(advice.charges[i]);
    const char shown = !advice.has_bits[i] ? '.' : bits >= 10 ? '+' : static_cast<char>('0' + bits);
    text.add({&shown, 1});
    if (i % scan::COLUMN_COUNT == scan::COLUMN_COUNT - 1) {
      text.add("\n");
    }
  }
  return text.text().size();
}

}  // namespace advice

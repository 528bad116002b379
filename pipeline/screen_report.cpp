// The report of a match: what each pass wrote and what it adds to "rle3",
// and the pass map, gathered from the replay, and its two forms of text.

#include <algorithm>

#include "pipeline.h"

namespace pipeline {
namespace {

// Splits the coded size of a matched stream over the passes that wrote it, then lays the result
// out as a table or as JSON. report_screen fills a screen_report from the replay's pass boundaries
// and from the coded size of each prefix of the bits. The two formatters read nothing but that
// struct, so report_screen has to run before them. Both write through a text_builder over the
// caller's buffer, which bounds the output, and return the number of bytes written.
const char* plane_name(const pass_report& pass) { return pass.color_plane ? "colors" : "screen"; }

// The columns of the text form: header, width, and whether it is right-aligned.
struct column {
  std::string_view header;
  std::size_t width;
  bool right;
};
// The plane header begins with two spaces that its width counts: a row writes two spaces and then
// the name in width - 2, which the six letters of either name fill exactly.
constexpr column COLUMNS[] = {
    {"pass", 4, true}, {"  plane", 8, false}, {"target", 8, true},     {"stride", 8, true},
    {"bits", 7, true}, {"ones", 7, true},     {"rle3_bits", 11, true}, {"share", 8, true},
};
// Indexes COLUMNS, so both lists must keep the same order, or a row is padded to another column's
// width.
enum column_index { PASS, PLANE, TARGET, STRIDE, BITS, ONES, RLE3_BITS, SHARE };

// `part` of `whole` in percent with one decimal, rounded half away from 0.
void add_share(text_builder& text, std::int64_t part, std::int64_t whole, std::size_t width) {
  if (whole <= 0) {
    text.add_padded("-", width, true);  // no report of a match has an empty rle3
    return;
  }
  // Tenths of a percent keep the arithmetic in integers. Division drops the fraction towards 0, so
  // half of whole is first added with the sign of part: 1 of 16 gives (1000 + 8) / 16 = 63,
  // printed as 6.3%, and -1 of 16 gives -6.3%.
  const std::int64_t scaled = part * 1000;
  const std::int64_t tenths = (scaled >= 0 ? scaled + whole / 2 : scaled - whole / 2) / whole;
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  char buffer[32];
  text_builder share(buffer);
  // The sign is written apart because tenths of -5 has a whole part of 0, which would lose the
  // minus of -0.5%.
  share.add(tenths < 0 ? "-" : "").add(magnitude / 10).add(".").add(magnitude % 10).add("%");
  text.add_padded(std::string_view(buffer, share.text().size()), width, true);
}

}  // namespace

void report_screen(const verification& verified, std::span<const char> bits, screen_report& out) {
  const scan::replayed_screen& replayed = verified.replayed;
  // The size of the rle3 of passes 1 to k, for each k, in one walk.
  std::array<std::size_t, scan::PASS_COUNT> prefix_sizes;
  // Entry 0 of pass_ends is where pass 1 begins, so the ends handed over start at entry 1 and
  // prefix_sizes[k - 1] belongs to pass k.
  runcode::prefix_code_sizes(bits, {replayed.pass_ends.data() + 1, scan::PASS_COUNT}, prefix_sizes);
  std::size_t previous_size = 0;
  for (int k = 1; k <= scan::PASS_COUNT; ++k) {
    pass_report& pass = out.passes[k - 1];
    const bool color = k <= scan::COLOR_PASS_COUNT;
    pass.pass = k;
    pass.color_plane = color;
    pass.target = color ? scan::color_order[k] : scan::MARKER_CODE;
    pass.stride = color ? scan::strides[k] : scan::strides[0];
    const std::size_t begin = replayed.pass_ends[k - 1];
    const std::size_t end = replayed.pass_ends[k];
    pass.bits = end - begin;
    pass.ones = static_cast<std::size_t>(
        std::count(bits.begin() + begin, bits.begin() + end, scan::BIT_ONE));
    // The sizes are unsigned, so both are converted before the subtraction to let a pass come out
    // negative. Prefix sizes of 10, 8 and 15 give 10, -2 and 7, which add up to 15 again.
    pass.rle3_bits =
        static_cast<std::int64_t>(prefix_sizes[k - 1]) - static_cast<std::int64_t>(previous_size);
    previous_size = prefix_sizes[k - 1];
  }
  out.bits = bits.size();
  out.codes = verified.decoded.code_count;
  // After the loop this holds the prefix size of the last pass, and so the total.
  out.rle3_bits = previous_size;
  out.left = 0;
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const int pass = scan::color_pass_of(replayed.taken_by[i]);
    const bool empty = verified.planes.colors[i] == 0;
    out.left += !empty && pass == 0 ? 1 : 0;
    // Cells run row by row: with 40 columns, cell 85 lands in row 2, column 5.
    out.pass_map[i / scan::COLUMN_COUNT][i % scan::COLUMN_COUNT] = pass_map_symbol(empty, pass);
  }
}

std::size_t format_report_text(const screen_report& report, std::span<char> out) {
  text_builder text(out);
  for (const column& c : COLUMNS) {
    text.add_padded(c.header, c.width, c.right);
  }
  text.add("\n");
  const auto total = static_cast<std::int64_t>(report.rle3_bits);
  std::size_t ones = 0;
  for (const pass_report& pass : report.passes) {
    text.add_padded(pass.pass, COLUMNS[PASS].width)
        .add("  ")
        .add_padded(plane_name(pass), COLUMNS[PLANE].width - 2, false)
        .add_padded(pass.target, COLUMNS[TARGET].width)
        .add_padded(pass.stride, COLUMNS[STRIDE].width)
        .add_padded(static_cast<std::int64_t>(pass.bits), COLUMNS[BITS].width)
        .add_padded(static_cast<std::int64_t>(pass.ones), COLUMNS[ONES].width)
        .add_padded(pass.rle3_bits, COLUMNS[RLE3_BITS].width);
    add_share(text, pass.rle3_bits, total, COLUMNS[SHARE].width);
    text.add("\n");
    ones += pass.ones;
  }
  // The blank field spans the plane, target and stride columns, so that the totals stand under
  // their own headers.
  text.add_padded("all", COLUMNS[PASS].width, true)
      .add_padded("", COLUMNS[PLANE].width + COLUMNS[TARGET].width + COLUMNS[STRIDE].width, false)
      .add_padded(static_cast<std::int64_t>(report.bits), COLUMNS[BITS].width)
      .add_padded(static_cast<std::int64_t>(ones), COLUMNS[ONES].width)
      .add_padded(total, COLUMNS[RLE3_BITS].width);
  // The total against itself prints 100.0%, while the rounded shares above it may add up to
  // slightly more or less.
  add_share(text, total, total, COLUMNS[SHARE].width);
  text.add("\ncodes: ")
      .add(static_cast<std::int64_t>(report.codes))
      .add("; left: ")
      .add(static_cast<std::int64_t>(report.left))
      .add(
          " colour cells that no pass took\n\n"
          "pass map: the pass that took each colour cell (1-9, a-e for 10-14), . empty, "
          "- left\n");
  for (const auto& row : report.pass_map) {
    text.add({row.data(), row.size()}).add("\n");
  }
  return text.text().size();
}

std::size_t format_report_json(const screen_report& report, std::span<char> out) {
  text_builder json(out);
  auto field = [&json](std::string_view key, std::int64_t value, bool last = false) {
    json.add("\"").add(key).add("\": ").add(value).add(last ? "" : ", ");
  };
  json.add("{\n  ");
  field("bits", static_cast<std::int64_t>(report.bits));
  field("codes", static_cast<std::int64_t>(report.codes));
  field("rle3_bits", static_cast<std::int64_t>(report.rle3_bits));
  // Marked last because the comma before "passes" comes with the next piece of text.
  field("left", static_cast<std::int64_t>(report.left), true);
  json.add(",\n  \"passes\": [\n");
  for (const pass_report& pass : report.passes) {
    json.add("    {");
    field("pass", pass.pass);
    json.add("\"plane\": \"").add(plane_name(pass)).add("\", ");
    field("target", pass.target);
    field("stride", pass.stride);
    field("bits", static_cast<std::int64_t>(pass.bits));
    field("ones", static_cast<std::int64_t>(pass.ones));
    field("rle3_bits", pass.rle3_bits, true);
    // The comma hangs on the stored pass number, not on the position in the array, so the passes
    // must be numbered in order as report_screen leaves them.
    json.add(pass.pass == scan::PASS_COUNT ? "}\n" : "},\n");
  }
  json.add("  ],\n");
  add_pass_map_json(json, report.pass_map);
  json.add("}\n");
  return json.text().size();
}

// Writes no comma after the closing bracket, so the map has to be the last member of its object
// unless the caller adds one.
void add_pass_map_json(
    text_builder& json,
    const std::array<std::array<char, scan::COLUMN_COUNT>, scan::ROW_COUNT>& map) {
  json.add("  \"pass_map\": [\n");
  for (std::size_t r = 0; r < map.size(); ++r) {
    json.add("    ").add_json_string({map[r].data(), map[r].size()});
    json.add(r + 1 == map.size() ? "\n" : ",\n");
  }
  json.add("  ]\n");
}

}  // namespace pipeline

// The cost map as an SVG picture: a grid of the 40 x 25 cells, each filled
// on a heat scale by its charge and marked with the pass that took it, a
// legend of the scale, and the totals in the title. Plain shapes, fills and
// text only, so that every renderer draws it alike.

#include <algorithm>

#include "advice.h"

namespace advice {
namespace {

constexpr int CELL = 22;  // a cell's side, in pixels
constexpr int MARGIN = 10;
constexpr int GRID_TOP = 44;  // below the title
constexpr int GRID_WIDTH = CELL * scan::COLUMN_COUNT;
constexpr int GRID_HEIGHT = CELL * scan::ROW_COUNT;
constexpr int LEGEND_TOP = GRID_TOP + GRID_HEIGHT + 14;
constexpr int WIDTH = 2 * MARGIN + GRID_WIDTH;
constexpr int HEIGHT = LEGEND_TOP + CELL + 34;
// The longest title, with --try and sizes of five digits, has 100
// characters: at 0.6 em a character of a monospace font, 14 pixels keep it
// within the grid's width, 16 would not.
constexpr int LONGEST_TITLE = 100;
constexpr int TITLE_FONT = 14;
static_assert(LONGEST_TITLE * TITLE_FONT * 6 / 10 <= GRID_WIDTH, "the title fits above the grid");

// The heat scale, light to dark (ColorBrewer's YlOrRd), each with the text
// colour that reads best on it: black down to the red-orange, white on the
// two reds (contrast 4.7 and 7.2 to 1). A cell that yields no bit is white.
struct heat {
  std::string_view fill;
  std::string_view ink;
};
constexpr heat NO_BIT = {"#ffffff", "#000000"};
constexpr heat SCALE[] = {
    {"#ffffcc", "#000000"}, {"#ffeda0", "#000000"}, {"#fed976", "#000000"}, {"#feb24c", "#000000"},
    {"#fd8d3c", "#000000"}, {"#fc4e2a", "#000000"}, {"#e31a1c", "#ffffff"}, {"#b10026", "#ffffff"},
};
constexpr int STEPS = static_cast<int>(std::size(SCALE));

// The step of a charge above 0: step s holds charges up to (s + 1) / STEPS
// of the highest, which the highest alone is sure to reach.
int step_of(double charge, double highest) {
  const int step = static_cast<int>(charge / highest * STEPS - 1e-9);
  return std::clamp(step, 0, STEPS - 1);
}

// A number of bits with one decimal, rounded up, as the legend gives them.
void add_tenths(pipeline::text_builder& svg, double bits) {
  const auto tenths = static_cast<std::int64_t>(bits * 10 + 1 - 1e-9);
  svg.add(tenths / 10).add(".").add(tenths % 10);
}

}  // namespace

std::size_t format_advice_svg(const screen_advice& advice, std::span<char> out) {
  pipeline::text_builder svg(out);
  double highest = 0;
  for (const double charge : advice.charges) highest = std::max(highest, charge);
  const auto bits = static_cast<std::int64_t>(advice.rle3_bits);
  const auto bytes = static_cast<std::int64_t>(packed_bytes(advice.rle3_bits));

  svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" ")
      .add("width=\"")
      .add(WIDTH)
      .add("\" height=\"")
      .add(HEIGHT)
      .add("\" viewBox=\"0 0 ")
      .add(WIDTH)
      .add(" ")
      .add(HEIGHT)
      .add("\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\">\n");
  // The totals, as the title a browser shows for the file and as a heading.
  char title_buffer[256];
  pipeline::text_builder title(title_buffer);
  title.add("rle3: ").add(bits).add(" bits, ").add(bytes).add(" bytes");
  if (advice.tried_count != 0) {
    title.add(" (")
        .add(static_cast<std::int64_t>(advice.rle3_bits_before))
        .add(" bits before --try)");
  }
  title.add("; each cell's charge, the highest ");
  const std::string_view title_text(title_buffer, title.text().size());
  svg.add("<title>").add(title_text);
  add_tenths(svg, highest);
  svg.add(" bits</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n")
      .add("<text x=\"")
      .add(MARGIN)
      .add("\" y=\"28\" font-size=\"")
      .add(TITLE_FONT)
      .add("\" fill=\"#000000\">")
      .add(title_text);
  add_tenths(svg, highest);
  svg.add(" bits</text>\n<g stroke=\"#c0c0c0\" stroke-width=\"1\">\n");
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const heat& h = advice.has_bits[i] ? SCALE[step_of(advice.charges[i], highest)] : NO_BIT;
    svg.add("<rect x=\"")
        .add(MARGIN + CELL * (i % scan::COLUMN_COUNT))
        .add("\" y=\"")
        .add(GRID_TOP + CELL * (i / scan::COLUMN_COUNT))
        .add("\" width=\"")
        .add(CELL)
        .add("\" height=\"")
        .add(CELL)
        .add("\" fill=\"")
        .add(h.fill)
        .add("\"/>\n");
  }
  svg.add("</g>\n<g font-size=\"14\" text-anchor=\"middle\">\n");
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    const char symbol = advice.pass_map[i / scan::COLUMN_COUNT][i % scan::COLUMN_COUNT];
    if (symbol == '.') continue;  // an empty colour cell
    const heat& h = advice.has_bits[i] ? SCALE[step_of(advice.charges[i], highest)] : NO_BIT;
    // The baseline a third of the font below the middle centres the glyph.
    svg.add("<text x=\"")
        .add(MARGIN + CELL * (i % scan::COLUMN_COUNT) + CELL / 2)
        .add("\" y=\"")
        .add(GRID_TOP + CELL * (i / scan::COLUMN_COUNT) + CELL / 2 + 5)
        .add("\" fill=\"")
        .add(h.ink)
        .add("\">")
        .add({&symbol, 1})
        .add("</text>\n");
  }
  svg.add("</g>\n<g font-size=\"12\" fill=\"#000000\">\n");
  // The legend: no bit, then each step with the charges it holds.
  constexpr int KEY = GRID_WIDTH / (STEPS + 1);
  for (int s = -1; s < STEPS; ++s) {
    const heat& h = s < 0 ? NO_BIT : SCALE[s];
    const int x = MARGIN + KEY * (s + 1);
    svg.add("<rect x=\"")
        .add(x)
        .add("\" y=\"")
        .add(LEGEND_TOP)
        .add("\" width=\"")
        .add(CELL)
        .add("\" height=\"")
        .add(CELL)
        .add("\" fill=\"")
        .add(h.fill)
        .add("\" stroke=\"#808080\"/>\n<text x=\"")
        .add(x + CELL + 4)
        .add("\" y=\"")
        .add(LEGEND_TOP + CELL / 2 + 4)
        .add("\">");
    if (s < 0) {
      svg.add("no bit");
    } else {
      svg.add("\u2264 ");  // at most
      add_tenths(svg, highest * (s + 1) / STEPS);
    }
    svg.add("</text>\n");
  }
  svg.add("<text x=\"")
      .add(MARGIN)
      .add("\" y=\"")
      .add(LEGEND_TOP + CELL + 22)
      .add(
          "\">bits of rle3 charged to each cell; in each cell the pass that took its colour "
          "(1-9, a-e), - for none</text>\n</g>\n</svg>\n");
  return svg.text().size();
}

}  // namespace advice

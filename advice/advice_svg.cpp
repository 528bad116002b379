// The cost map as an SVG picture: a grid of the 40 x 25 cells, each filled
// on a heat scale by its charge and showing its colour value, with a
// tooltip of what it holds, costs and could save; rulers of rows and
// columns; the best single-cell changes outlined; a legend whose swatches
// hold exactly the charges their labels bound; the notes; the totals in
// the title. Plain shapes, fills and text only, so that every renderer
// draws it alike.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "advice.h"

namespace advice {
namespace {

constexpr int CELL = 22;  // a cell's side, in pixels
constexpr int MARGIN = 10;
constexpr int RULER = 24;  // the row numbers' room, left of the grid
constexpr int GRID_LEFT = MARGIN + RULER;
constexpr int GRID_TOP = 58;  // below the title and the column numbers
constexpr int GRID_WIDTH = CELL * scan::COLUMN_COUNT;
constexpr int GRID_HEIGHT = CELL * scan::ROW_COUNT;
constexpr int LEGEND_TOP = GRID_TOP + GRID_HEIGHT + 14;
constexpr int WIDTH = GRID_LEFT + GRID_WIDTH + MARGIN;
constexpr int LINE = 17;  // the legend's and the notes' line height
// The title's font: 14 pixels, or less for a title that would not fit the
// grid's width at 0.6 em a character of a monospace font (the longest,
// with --try, --plan and sizes of five digits).
constexpr int TITLE_FONT = 14;
int title_font(std::size_t characters) {
  return static_cast<int>(std::min<std::size_t>(
      TITLE_FONT, GRID_WIDTH * 10 / (6 * std::max<std::size_t>(characters, 1))));
}
// The characters of a line of 12-pixel text that fit the grid's width.
constexpr std::size_t TEXT_LINE = GRID_WIDTH * 10 / (12 * 6);
// The best single-cell changes outlined.
constexpr std::size_t OUTLINED = 3;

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

// The scale as its labels print it: step s < STEPS - 1 holds the charges up
// to bound[s] / 10^decimals and above the bound before it, the last step
// everything above the one before it. The bounds are the top's eighths,
// rounded to the fewest decimals (2 at least) that keep them apart and
// above 0; a cell goes in its step by the printed bound, so that its
// charge lies within what the label says.
struct heat_scale {
  int decimals = 2;
  std::array<std::int64_t, STEPS - 1> bound{};

  double value(int s) const { return static_cast<double>(bound[s]) / std::pow(10.0, decimals); }
  int step_of(double charge) const {
    for (int s = 0; s < STEPS - 1; ++s) {
      if (charge <= value(s)) return s;
    }
    return STEPS - 1;
  }
};

heat_scale make_scale(double top) {
  heat_scale scale;
  for (scale.decimals = 2; scale.decimals < 8; ++scale.decimals) {
    const double unit = std::pow(10.0, scale.decimals);
    bool apart = true;
    for (int s = 0; s < STEPS - 1; ++s) {
      scale.bound[s] = std::llround(top * (s + 1) / STEPS * unit);
      apart = apart && scale.bound[s] > (s == 0 ? 0 : scale.bound[s - 1]);
    }
    if (apart) break;
  }
  return scale;
}

// `units` / 10^decimals, with its decimals.
void add_fixed(pipeline::text_builder& svg, std::int64_t units, int decimals) {
  std::int64_t power = 1;
  for (int d = 0; d < decimals; ++d) power *= 10;
  svg.add(units / power).add(".");
  char digits[16];
  for (int d = decimals - 1; d >= 0; --d) {
    digits[d] = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  svg.add({digits, static_cast<std::size_t>(decimals)});
}

// A charge rounded down to `decimals`, so that it never reads as more.
void add_rounded_down(pipeline::text_builder& svg, double bits, int decimals) {
  add_fixed(svg, static_cast<std::int64_t>(std::floor(bits * std::pow(10.0, decimals) + 1e-9)),
            decimals);
}

void add_number(pipeline::text_builder& svg, std::size_t n) {
  svg.add(static_cast<std::int64_t>(n));
}

// A cell's colour value as the picture shows it: the number, FF for
// SENTINEL_BYTE, nothing for an empty cell; and its font size, smaller for
// three digits.
int add_value_text(pipeline::text_builder& text, std::uint8_t value) {
  if (value == scan::SENTINEL_BYTE) {
    text.add("FF");
    return 11;
  }
  text.add(value);
  return value < 10 ? 13 : value < 100 ? 11 : 8;
}

// The bytes of `text` that its first `characters` characters take, UTF-8
// as the picture's text is ("\u2192" one character of three bytes).
std::size_t bytes_of_characters(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size(); ++at) {
    const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts && n++ == characters) break;
  }
  return at;
}

// Lines of at most TEXT_LINE characters, broken at spaces.
template <typename Line>
void wrap(std::string_view text, Line line) {
  for (std::size_t fits = bytes_of_characters(text, TEXT_LINE); fits < text.size();
       fits = bytes_of_characters(text, TEXT_LINE)) {
    std::size_t cut = text.rfind(' ', fits);
    if (cut == std::string_view::npos || cut == 0) cut = fits;
    line(text.substr(0, cut));
    text.remove_prefix(std::min(text.size(), cut + 1));
  }
  line(text);
}

std::size_t wrapped_lines(std::string_view text) {
  std::size_t lines = 0;
  wrap(text, [&lines](std::string_view) { ++lines; });
  return lines;
}

// The cells of the best single-cell changes, best first, ties by cell;
// with --keep-look of those that keep the look.
std::size_t best_cells(const screen_advice& advice, std::array<std::size_t, OUTLINED>& cells) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(scan::CELL_COUNT); ++i) {
    if (advice.best_saves[i] <= 0 || (advice.keep_look && !advice.blank[i])) continue;
    std::size_t at = count < OUTLINED ? count++ : OUTLINED;
    while (at > 0 && advice.best_saves[cells[at - 1]] < advice.best_saves[i]) {
      if (at < OUTLINED) cells[at] = cells[at - 1];
      --at;
    }
    if (at < OUTLINED) cells[at] = i;
  }
  return count;
}

// The tooltip of cell `i`: where it is, what it holds, which pass took it,
// what it costs and its best single change.
void add_tooltip(pipeline::text_builder& svg, const screen_advice& advice, std::size_t i) {
  const std::uint8_t value = advice.colors[i];
  svg.add("<title>cell ");
  add_number(svg, i);
  svg.add(", row ");
  add_number(svg, i / scan::COLUMN_COUNT);
  svg.add(", column ");
  add_number(svg, i % scan::COLUMN_COUNT);
  svg.add(": colour ").add(value).add(", character ").add(advice.characters[i]);
  if (i >= advice.screen_size) svg.add(" (left by the colour passes)");
  const int pass = scan::color_pass_of(value);
  svg.add(value == 0                     ? "; empty"
          : value == scan::SENTINEL_BYTE ? "; stepped over by the walks"
                                         : "");
  if (value != 0 && value != scan::SENTINEL_BYTE) {
    svg.add("; ");
    if (pass == 0) {
      svg.add("taken by no pass");
    } else {
      svg.add("taken by pass ").add(pass);
    }
  }
  svg.add("; charge ");
  char digits[32];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, advice.charges[i], std::chars_format::fixed, 2)
          .ptr;
  svg.add(std::string_view(digits, static_cast<std::size_t>(end - digits))).add(" bits; ");
  if (advice.best_saves[i] > 0) {
    svg.add("best change: to ")
        .add(advice.best_to[i])
        .add(", saves ")
        .add(advice.best_saves[i])
        .add(advice.best_saves[i] == 1 ? " bit" : " bits");
  } else {
    svg.add("no single change saves a bit");
  }
  svg.add("</title>");
}

void add_text_line(pipeline::text_builder& svg, int y, std::string_view text) {
  svg.add("<text x=\"").add(GRID_LEFT).add("\" y=\"").add(y).add("\">").add(text).add("</text>\n");
}

}  // namespace

std::size_t format_advice_svg(const screen_advice& advice, std::span<char> out, double scale_top) {
  pipeline::text_builder svg(out);
  double highest = 0;
  for (const double charge : advice.charges) highest = std::max(highest, charge);
  const bool fixed_scale = scale_top > 0;
  const double top = fixed_scale ? scale_top : highest;
  const heat_scale scale = make_scale(top > 0 ? top : 1.0);
  const auto bits = static_cast<std::int64_t>(advice.rle3_bits);
  const auto bytes = static_cast<std::int64_t>(packed_bytes(advice.rle3_bits));

  std::array<std::size_t, OUTLINED> outlined{};
  const std::size_t outlined_count = best_cells(advice, outlined);
  // The caption under the legend: what the cells show, which pass takes
  // each colour, the outlined changes, the blank cells, then the notes,
  // each broken into lines that fit the grid's width.
  std::array<std::array<char, 512>, 4 + MAX_NOTES> caption_buffers;
  std::array<std::string_view, 4 + MAX_NOTES> caption;
  std::size_t caption_count = 0;
  auto next_line = [&]() { return pipeline::text_builder(caption_buffers[caption_count]); };
  auto keep_line = [&](const pipeline::text_builder& line) {
    caption[caption_count] = {caption_buffers[caption_count].data(), line.text().size()};
    ++caption_count;
  };
  {
    pipeline::text_builder key = next_line();
    key.add("bits of rle3 charged to each cell; in each cell its colour value, FF for 0xFF; no ")
        .add("pass takes ")
        .add(scan::color_order[scan::TABLE_SIZE - 1])
        .add(" or 16 to 254");
    keep_line(key);
  }
  {
    pipeline::text_builder passes = next_line();
    passes.add("the pass that takes each colour:");
    for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
      passes.add(" ").add(scan::color_order[k]).add("\u2192").add(k);
    }
    keep_line(passes);
  }
  {
    pipeline::text_builder best = next_line();
    if (outlined_count == 0) {
      best.add(advice.keep_look ? "no single-cell change that keeps the look saves a bit"
                                : "no single-cell change saves a bit");
    } else {
      best.add(advice.keep_look
                   ? "outlined in blue, the best single-cell changes that keep the look:"
                   : "outlined in blue, the best single-cell changes:");
      for (std::size_t j = 0; j < outlined_count; ++j) {
        const std::size_t i = outlined[j];
        best.add(j == 0 ? " cell " : "; cell ")
            .add(static_cast<std::int64_t>(i))
            .add(" to ")
            .add(advice.best_to[i])
            .add(" saves ")
            .add(advice.best_saves[i]);
      }
      best.add(" bits");
    }
    keep_line(best);
  }
  if (advice.blank_given) {
    std::size_t blank_cells = 0;
    for (const bool b : advice.blank) blank_cells += b ? 1 : 0;
    pipeline::text_builder blank = next_line();
    blank.add("blank cells (--blank), whose colour does not show: ")
        .add(static_cast<std::int64_t>(blank_cells))
        .add(", each marked data-blank");
    keep_line(blank);
  }
  for (std::size_t i = 0; i < advice.note_count; ++i) {
    pipeline::text_builder note = next_line();
    note.add("note: ").add(advice.notes[i].data());
    keep_line(note);
  }
  std::size_t caption_lines = 0;
  for (std::size_t i = 0; i < caption_count; ++i) caption_lines += wrapped_lines(caption[i]);
  // The legend's swatches, then the caption.
  const int text_top = LEGEND_TOP + CELL + 22;
  const int height = text_top + LINE * static_cast<int>(caption_lines) + MARGIN;

  svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" ")
      .add("width=\"")
      .add(WIDTH)
      .add("\" height=\"")
      .add(height)
      .add("\" viewBox=\"0 0 ")
      .add(WIDTH)
      .add(" ")
      .add(height)
      .add("\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\">\n");
  // The totals, as the title a browser shows for the file and as a heading;
  // the highest rounded down, so that it never reads as more than it is.
  char title_buffer[256];
  pipeline::text_builder title(title_buffer);
  title.add("rle3: ").add(bits).add(" bits, ").add(bytes).add(" bytes");
  const bool tried = advice.tried_count != 0 || advice.tried_cell_count != 0;
  const bool carried_out = advice.plan_asked != 0 || advice.optimized;
  if (tried) {
    title.add(" (")
        .add(static_cast<std::int64_t>(advice.rle3_bits_before))
        .add(" bits before --try");
  }
  if (carried_out) {
    title.add(tried ? ", " : " (")
        .add(static_cast<std::int64_t>(advice.plan_asked != 0 ? advice.rle3_bits_before_plan
                                                              : advice.rle3_bits_before_optimize))
        .add(tried ? " before " : " bits before ")
        .add(advice.plan_asked != 0 ? "--plan" : "--optimize");
  }
  if (tried || carried_out) title.add(")");
  title.add("; each cell's charge, the highest ");
  add_rounded_down(title, highest, scale.decimals);
  title.add(" bits");
  if (fixed_scale) {
    title.add(", scale to ");
    add_fixed(title, std::llround(top * std::pow(10.0, scale.decimals)), scale.decimals);
  }
  const std::string_view title_text(title_buffer, title.text().size());
  svg.add("<title>")
      .add(title_text)
      .add("</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n")
      .add("<text x=\"")
      .add(GRID_LEFT)
      .add("\" y=\"28\" font-size=\"")
      .add(title_font(title_text.size()))
      .add("\" fill=\"#000000\">")
      .add(title_text)
      .add("</text>\n");

  // The rulers: column numbers above the grid, row numbers left of it.
  svg.add("<g font-size=\"9\" fill=\"#505050\" text-anchor=\"middle\">\n");
  for (int c = 0; c < scan::COLUMN_COUNT; ++c) {
    svg.add("<text x=\"")
        .add(GRID_LEFT + CELL * c + CELL / 2)
        .add("\" y=\"")
        .add(GRID_TOP - 4)
        .add("\">")
        .add(c)
        .add("</text>\n");
  }
  for (int r = 0; r < scan::ROW_COUNT; ++r) {
    svg.add("<text x=\"")
        .add(MARGIN + RULER / 2)
        .add("\" y=\"")
        .add(GRID_TOP + CELL * r + CELL / 2 + 3)
        .add("\">")
        .add(r)
        .add("</text>\n");
  }
  svg.add("</g>\n");

  // The cells, each with its tooltip and its charge for scripts.
  auto heat_of = [&](std::size_t i) -> const heat& {
    return advice.has_bits[i] ? SCALE[scale.step_of(advice.charges[i])] : NO_BIT;
  };
  svg.add("<g stroke=\"#c0c0c0\" stroke-width=\"1\">\n");
  for (std::size_t i = 0; i < static_cast<std::size_t>(scan::CELL_COUNT); ++i) {
    svg.add("<rect x=\"")
        .add(GRID_LEFT + CELL * static_cast<int>(i % scan::COLUMN_COUNT))
        .add("\" y=\"")
        .add(GRID_TOP + CELL * static_cast<int>(i / scan::COLUMN_COUNT))
        .add("\" width=\"")
        .add(CELL)
        .add("\" height=\"")
        .add(CELL)
        .add("\" fill=\"")
        .add(heat_of(i).fill)
        .add("\" data-cell=\"");
    add_number(svg, i);
    svg.add("\" data-charge=\"");
    svg.add_shortest(advice.charges[i]);  // as the JSON has it
    // With --blank, the cells whose colour does not show.
    if (advice.blank_given && advice.blank[i]) svg.add("\" data-blank=\"1");
    svg.add("\">");
    add_tooltip(svg, advice, i);
    svg.add("</rect>\n");
  }
  svg.add("</g>\n<g text-anchor=\"middle\" pointer-events=\"none\">\n");
  for (std::size_t i = 0; i < static_cast<std::size_t>(scan::CELL_COUNT); ++i) {
    if (advice.colors[i] == 0) continue;  // an empty cell
    char value_buffer[8];
    pipeline::text_builder value(value_buffer);
    const int font = add_value_text(value, advice.colors[i]);
    // The baseline a third of the font below the middle centres the glyphs.
    svg.add("<text x=\"")
        .add(GRID_LEFT + CELL * static_cast<int>(i % scan::COLUMN_COUNT) + CELL / 2)
        .add("\" y=\"")
        .add(GRID_TOP + CELL * static_cast<int>(i / scan::COLUMN_COUNT) + CELL / 2 + font / 3)
        .add("\" font-size=\"")
        .add(font)
        .add("\" fill=\"")
        .add(heat_of(i).ink)
        .add("\">")
        .add({value.text().data(), value.text().size()})
        .add("</text>\n");
  }
  svg.add(
      "</g>\n<g fill=\"none\" stroke=\"#0050ff\" stroke-width=\"3\" pointer-events=\"none\">\n");
  for (std::size_t j = 0; j < outlined_count; ++j) {
    const std::size_t i = outlined[j];
    svg.add("<rect x=\"")
        .add(GRID_LEFT + CELL * static_cast<int>(i % scan::COLUMN_COUNT) + 2)
        .add("\" y=\"")
        .add(GRID_TOP + CELL * static_cast<int>(i / scan::COLUMN_COUNT) + 2)
        .add("\" width=\"")
        .add(CELL - 4)
        .add("\" height=\"")
        .add(CELL - 4)
        .add("\" data-outlined=\"");
    add_number(svg, i);
    svg.add("\"/>\n");
  }

  // The legend: no bit, then each step with the charges it holds.
  svg.add("</g>\n<g font-size=\"11\" fill=\"#000000\">\n");
  constexpr int KEY = GRID_WIDTH / (STEPS + 1);
  for (int s = -1; s < STEPS; ++s) {
    const heat& h = s < 0 ? NO_BIT : SCALE[s];
    const int x = GRID_LEFT + KEY * (s + 1);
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
        .add("\" data-step=\"")
        .add(s)
        .add("\">");
    if (s < 0) {
      svg.add("no bit");
    } else if (s < STEPS - 1) {
      svg.add("\u2264 ");  // at most
      add_fixed(svg, scale.bound[s], scale.decimals);
    } else {
      svg.add("> ");
      add_fixed(svg, scale.bound[s - 1], scale.decimals);
    }
    svg.add("</text>\n");
  }
  svg.add("</g>\n<g font-size=\"12\" fill=\"#000000\">\n");
  int y = text_top;
  for (std::size_t i = 0; i < caption_count; ++i) {
    wrap(caption[i], [&](std::string_view line) {
      add_text_line(svg, y, line);
      y += LINE;
    });
  }
  svg.add("</g>\n</svg>\n");
  return svg.text().size();
}

}  // namespace advice

// The SVG cost map's scale: which swatch each charge is drawn in, and what
// the labels and the title print.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "advice.h"

namespace {

using scan::CELL_COUNT;

class AdviceSvg : public ::testing::Test {
 protected:
  AdviceSvg() {
    const std::vector<std::uint8_t> empty(CELL_COUNT, 0);
    advice::advise_screen(advice::files_of(empty, empty), {}, base, scratch, advised);
    advised.has_bits.fill(false);
    advised.charges.fill(0);
  }

  void charge(std::size_t cell, double bits) {
    advised.has_bits[cell] = true;
    advised.charges[cell] = bits;
  }

  std::string svg(double scale_top = 0) {
    std::vector<char> out(advice::advice_capacity(10));
    return {out.data(), advice::format_advice_svg(advised, out, scale_top)};
  }

  // The fill of cell `cell` in `picture`.
  static std::string fill_of(const std::string& picture, std::size_t cell) {
    const std::size_t at = picture.find("data-cell=\"" + std::to_string(cell) + "\"");
    const std::size_t fill = picture.rfind("fill=\"", at);
    return picture.substr(fill + 6, 7);
  }

  static advice::advice_base base;
  static advice::what_if_scratch scratch;
  static advice::screen_advice advised;
};
advice::advice_base AdviceSvg::base;
advice::what_if_scratch AdviceSvg::scratch;
advice::screen_advice AdviceSvg::advised;

// With the highest at 8 bits the swatches bound 1.00, 2.00, ... 7.00: a
// charge on a bound is drawn in the swatch that the bound ends, a hair
// above it in the next, the highest in the hottest; a cell with no bit is
// white.
TEST_F(AdviceSvg, DrawsEachChargeInTheSwatchWhoseLabelBoundsIt) {
  charge(0, 8.0);
  charge(1, 2.0);
  charge(2, 2.0000001);
  charge(3, 0.01);
  charge(4, 7.5);
  const std::string picture = svg();
  EXPECT_NE(picture.find(">\u2264 1.00<"), std::string::npos);
  EXPECT_NE(picture.find(">\u2264 2.00<"), std::string::npos);
  EXPECT_NE(picture.find(">> 7.00<"), std::string::npos);  // the hottest: all above
  EXPECT_EQ(fill_of(picture, 0), "#b10026");               // the hottest
  EXPECT_EQ(fill_of(picture, 4), "#b10026");               // above 7.00
  EXPECT_EQ(fill_of(picture, 1), "#ffeda0");               // at most 2.00
  EXPECT_EQ(fill_of(picture, 2), "#fed976");               // above 2.00
  EXPECT_EQ(fill_of(picture, 3), "#ffffcc");               // at most 1.00
  EXPECT_EQ(fill_of(picture, 5), "#ffffff");               // no bit
  EXPECT_NE(picture.find("the highest 8.00 bits"), std::string::npos);
}

// The title never rounds the highest up; small charges get the decimals
// that keep the labels apart.
TEST_F(AdviceSvg, PrintsTheHighestRoundedDownAndLabelsApart) {
  charge(0, 8.604);
  EXPECT_NE(svg().find("the highest 8.60 bits"), std::string::npos);
  charge(0, 0.038);
  const std::string picture = svg();
  EXPECT_NE(picture.find("the highest 0.038 bits"), std::string::npos);
  for (const char* label : {"0.005", "0.010", "0.014", "0.019", "0.024", "0.028", "0.033"}) {
    EXPECT_NE(picture.find(std::string(">\u2264 ") + label + "<"), std::string::npos) << label;
  }
}

// --scale fixes the top: the same charge is drawn alike whatever the
// highest, and a charge above the top in the hottest swatch.
TEST_F(AdviceSvg, AFixedScaleDrawsEqualChargesAlike) {
  charge(0, 3.0);
  charge(1, 20.0);
  const std::string one = svg(8.0);
  charge(1, 4.0);
  const std::string other = svg(8.0);
  EXPECT_EQ(fill_of(one, 0), fill_of(other, 0));
  EXPECT_EQ(fill_of(one, 0), "#fed976");  // 2.00 < 3 <= 3.00
  EXPECT_EQ(fill_of(one, 1), "#b10026");
  EXPECT_NE(one.find("scale to 8.00"), std::string::npos);
}

// The title gives the size before --try, whether it changed colours or
// cells.
TEST_F(AdviceSvg, TitlesTheSizeBeforeEitherKindOfTry) {
  charge(0, 1.0);
  advised.rle3_bits_before = 1234;
  advised.tried_cell_count = 1;
  EXPECT_NE(svg().find("(1234 bits before --try)"), std::string::npos);
  advised.tried_cell_count = 0;
  advised.tried_count = 1;
  EXPECT_NE(svg().find("(1234 bits before --try)"), std::string::npos);
  advised.tried_count = 0;
  EXPECT_EQ(svg().find("before --try"), std::string::npos);
  // And the size before --plan or --optimize, after --try's.
  advised.optimized = true;
  advised.rle3_bits_before_optimize = 987;
  EXPECT_NE(svg().find("(987 bits before --optimize)"), std::string::npos);
  advised.optimized = false;
  advised.plan_asked = 3;
  advised.rle3_bits_before_plan = 876;
  advised.tried_count = 1;
  EXPECT_NE(svg().find("(1234 bits before --try, 876 before --plan)"), std::string::npos);
}

// Every line of text fits the picture's width, at 0.6 em a character: the
// title, its longest with --try, --plan and five-digit sizes, drawn
// smaller, and the caption's lines, the outlined changes' at their longest
// among them, broken at spaces.
TEST_F(AdviceSvg, EveryLineFitsThePictureWidth) {
  charge(0, 12345.678);
  advised.rle3_bits = 12345;
  advised.rle3_bits_before = 23456;
  advised.tried_count = 1;
  advised.plan_asked = 10;
  advised.rle3_bits_before_plan = 34567;
  for (const std::size_t cell : {997, 998, 999}) {
    advised.best_saves[cell] = 12345;
    advised.best_to[cell] = 15;
  }
  advised.blank_given = true;
  const std::string picture = svg(99999.5);
  const std::size_t width_at = picture.find("width=\"") + 7;
  const double width = std::stod(picture.substr(width_at));
  std::size_t lines = 0;
  for (std::size_t at = picture.find("<text x=\""); at != std::string::npos;
       at = picture.find("<text x=\"", at + 1)) {
    const std::size_t x_at = at + 9;
    const double x = std::stod(picture.substr(x_at));
    const std::size_t open = picture.find('>', at) + 1;
    const std::string text = picture.substr(open, picture.find('<', open) - open);
    if (text.size() < 20) continue;  // the rulers' and the legend's labels
    // Its own font size, or its group's.
    std::size_t font_at = picture.find("font-size=\"", at);
    if (font_at > open) font_at = picture.rfind("font-size=\"", at);
    const double font = std::stod(picture.substr(font_at + 11));
    // Characters, not bytes: an arrow is three bytes of UTF-8.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    EXPECT_LE(x + static_cast<double>(characters) * font * 0.6, width) << text;
    ++lines;
  }
  EXPECT_GE(lines, 5u);
  // A line that fits in characters is not broken for its bytes.
  EXPECT_NE(picture.find(">the pass that takes each colour: 6\u21921 1\u21922 "),
            std::string::npos);
  EXPECT_NE(picture.find(" 14\u219213 7\u219214</text>"), std::string::npos);
  EXPECT_NE(picture.find("cell 997 to 15 saves 12345"), std::string::npos);
}

// The three best single-cell changes are outlined, of equals the lowest
// cells.
TEST_F(AdviceSvg, OutlinesTheBestThreeTiesByCell) {
  for (const std::size_t cell : {900, 40, 7, 300}) advised.best_saves[cell] = 4;
  advised.best_saves[950] = 5;
  const std::string picture = svg();
  for (const std::size_t cell : {950, 7, 40}) {
    EXPECT_NE(picture.find("data-outlined=\"" + std::to_string(cell) + "\""), std::string::npos)
        << cell;
  }
  EXPECT_EQ(picture.find("data-outlined=\"300\""), std::string::npos);
  EXPECT_EQ(picture.find("data-outlined=\"900\""), std::string::npos);
  EXPECT_NE(picture.find("changes: cell 950 to 0 saves 5; cell 7 to 0 saves 4; cell 40 to 0 "
                         "saves 4 bits"),
            std::string::npos);
}

// Under --keep-look only changes that keep the look are outlined: the best
// blank cell, though a cell that shows saves more.
TEST_F(AdviceSvg, OutlinesUnderKeepLookOnlyChangesOfBlankCells) {
  advised.blank.fill(false);
  advised.blank[7] = true;
  advised.blank_given = true;
  advised.best_saves[5] = 9;
  advised.best_saves[7] = 3;
  advised.keep_look = true;
  std::string picture = svg();
  EXPECT_NE(picture.find("data-outlined=\"7\""), std::string::npos);
  EXPECT_EQ(picture.find("data-outlined=\"5\""), std::string::npos);
  EXPECT_NE(picture.find("the best single-cell changes that keep the look: cell 7 to"),
            std::string::npos);
  advised.keep_look = false;
  picture = svg();
  EXPECT_NE(picture.find("data-outlined=\"5\""), std::string::npos);
}

// Each cell's tooltip tells what it holds and could save: behind a short
// screen.bin its character is what the colour passes left; a bit alone is
// "bit".
TEST_F(AdviceSvg, TooltipsTellEachCell) {
  advised.screen_size = 600;
  const struct {
    std::size_t cell;
    std::uint8_t colour, character;
    std::int64_t saves;
    std::string tooltip;
  } cases[] = {
      {5, 6, 65, 1,
       "<title>cell 5, row 0, column 5: colour 6, character 65; taken by pass 1; charge 0.00 "
       "bits; best change: to 0, saves 1 bit</title>"},
      {45, 5, 32, 2,
       "<title>cell 45, row 1, column 5: colour 5, character 32; taken by no pass; charge 0.00 "
       "bits; best change: to 0, saves 2 bits</title>"},
      {601, 0, 0, 0,
       "<title>cell 601, row 15, column 1: colour 0, character 0 (left by the colour passes); "
       "empty; charge 0.00 bits; no single change saves a bit</title>"},
      {999, 255, 255, 0,
       "<title>cell 999, row 24, column 39: colour 255, character 255 (left by the colour "
       "passes); stepped over by the walks; charge 0.00 bits; no single change saves a "
       "bit</title>"},
      {7, 200, 1, 0,
       "<title>cell 7, row 0, column 7: colour 200, character 1; taken by no pass; charge 0.00 "
       "bits; no single change saves a bit</title>"},
  };
  for (const auto& c : cases) {
    advised.colors[c.cell] = c.colour;
    advised.characters[c.cell] = c.character;
    advised.best_saves[c.cell] = c.saves;
    advised.best_to[c.cell] = 0;
  }
  const std::string picture = svg();
  for (const auto& c : cases) {
    EXPECT_NE(picture.find(c.tooltip), std::string::npos) << c.tooltip;
  }
}

// With --blank, each blank cell is marked for scripts, and no other; without
// it, none is.
TEST_F(AdviceSvg, MarksTheBlankCells) {
  advised.blank.fill(false);
  advised.blank[3] = advised.blank[999] = true;
  advised.blank_given = true;
  const std::string picture = svg();
  std::size_t marked = 0;
  for (std::size_t at = picture.find("data-blank=\"1\""); at != std::string::npos;
       at = picture.find("data-blank=\"1\"", at + 1)) {
    ++marked;
  }
  EXPECT_EQ(marked, 2u);
  EXPECT_NE(picture.find("data-cell=\"3\" data-charge=\"0\" data-blank=\"1\""), std::string::npos);
  EXPECT_NE(picture.find("data-cell=\"999\" data-charge=\"0\" data-blank=\"1\""),
            std::string::npos);
  EXPECT_NE(picture.find(">blank cells (--blank), whose colour does not show: 2, each marked "
                         "data-blank<"),
            std::string::npos);
  advised.blank_given = false;
  EXPECT_EQ(svg().find("data-blank"), std::string::npos);
  EXPECT_EQ(svg().find("blank cells"), std::string::npos);
}

}  // namespace

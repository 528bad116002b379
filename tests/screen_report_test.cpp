// The report of a match: what each pass writes and adds to "rle3", the
// pass map, the two forms of text, and text that never runs past its
// buffer.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pipeline.h"
#include "test_folder.h"

namespace {

using scan::CELL_COUNT;

class ScreenReport : public ::testing::Test {
 protected:
  // Encodes the colour plane `colors` (cell and value; the rest 0) over an
  // empty character plane, checks the encoding and reports it.
  void report(const std::map<int, std::uint8_t>& colors) {
    std::vector<std::uint8_t> color_plane(CELL_COUNT, 0);
    for (const auto& [cell, value] : colors) color_plane[cell] = value;
    const std::vector<std::uint8_t> screen(CELL_COUNT, 0);
    pipeline::encode_screen(color_plane, screen, encoded);
    pipeline::verify_screen(color_plane, screen, encoded.rle3_bytes(), bits, verified);
    ASSERT_EQ(verified.outcome, pipeline::verdict::match) << verified.message;
    pipeline::report_screen(verified, {bits.bits.data(), bits.size}, result);
  }

  static pipeline::encoded_screen encoded;
  static scan::bit_stream bits;
  static pipeline::verification verified;
  pipeline::screen_report result;
};

pipeline::encoded_screen ScreenReport::encoded;
scan::bit_stream ScreenReport::bits;
pipeline::verification ScreenReport::verified;

// Cell 0 (colour 1) gives pass 1 a '0', cells 1 on (colour 6) its '1's,
// and pass 2 a '1' that makes pass 1's last run one longer.
TEST_F(ScreenReport, TellsWhatEachPassAddsToRle3) {
  const struct {
    const char* what;
    int sixes;
    std::int64_t first, second;  // rle3_bits of passes 1 and 2
  } cases[] = {
      // 0 1111: codes 010 00100; a fifth '1' codes 00101, as long.
      {"a pass that adds nothing", 4, 8, 0},
      // 0 1111111: codes 010 0001000; an eighth '1' codes 00111, shorter.
      {"a pass that adds a negative amount", 7, 10, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<int, std::uint8_t> colors = {{0, 1}};
    for (int i = 1; i <= c.sixes; ++i) colors[i] = 6;
    report(colors);
    EXPECT_EQ(result.passes[0].bits, static_cast<std::size_t>(c.sixes) + 1);
    EXPECT_EQ(result.passes[0].ones, static_cast<std::size_t>(c.sixes));
    EXPECT_EQ(result.passes[0].rle3_bits, c.first);
    EXPECT_EQ(result.passes[1].bits, 1u);
    EXPECT_EQ(result.passes[1].ones, 1u);
    EXPECT_EQ(result.passes[1].rle3_bits, c.second);
    std::int64_t sum = 0;
    for (const pipeline::pass_report& pass : result.passes) sum += pass.rle3_bits;
    EXPECT_EQ(sum, static_cast<std::int64_t>(encoded.rle3_size));
    EXPECT_EQ(result.rle3_bits, encoded.rle3_size);
    EXPECT_EQ(result.bits, encoded.bits.size);
    EXPECT_EQ(result.codes, 2u);
  }
}

TEST_F(ScreenReport, MapsThePassThatTookEachCell) {
  // 0xFF in cell 40 makes the walks computed ones; it is left, as are a
  // colour that no pass takes (5) and a value above 15.
  report({{0, 6}, {1, 7}, {2, 5}, {4, 15}, {5, 4}, {39, 200}, {40, 0xFF}, {999, 1}});
  std::vector<std::string> expected(scan::ROW_COUNT, std::string(scan::COLUMN_COUNT, '.'));
  expected[0] = "1e-.9a" + std::string(33, '.') + "-";
  expected[1][0] = '-';
  expected[24][39] = '2';
  for (int r = 0; r < scan::ROW_COUNT; ++r) {
    EXPECT_EQ(std::string(result.pass_map[r].data(), scan::COLUMN_COUNT), expected[r])
        << "row " << r;
  }
  EXPECT_EQ(result.left, 3u);
  EXPECT_EQ(result.passes[13].ones, 1u);        // pass 14 took colour 7
  EXPECT_FALSE(result.passes[14].color_plane);  // the character pass
}

// The text form of every fixture's report is the stats.txt that the
// reference model wrote, less the line that tells of the match.
TEST(ScreenReportText, IsTheReferenceModelsForEveryFixture) {
  static scan::bit_stream bits;
  static pipeline::verification verified;
  static pipeline::screen_report report;
  for (const testing_support::fixture& fixture : testing_support::all_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string colors = testing_support::read_file(fixture.folder / "colors.bin");
    const std::string screen = testing_support::read_file(fixture.folder / "screen.bin");
    const std::string rle3 = testing_support::read_file(fixture.folder / "rle3");
    auto bytes = [](const std::string& s) {
      return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()),
                                           s.size());
    };
    pipeline::verify_screen(bytes(colors), bytes(screen), rle3, bits, verified);
    ASSERT_EQ(verified.outcome, pipeline::verdict::match) << verified.message;
    pipeline::report_screen(verified, {bits.bits.data(), bits.size}, report);
    std::array<char, pipeline::REPORT_CAPACITY> out;
    const std::string text(out.data(), pipeline::format_report_text(report, out));
    const std::string expected = testing_support::read_file(fixture.folder / "stats.txt");
    EXPECT_EQ(text, expected.substr(expected.find('\n') + 1));
  }
}

TEST(ScreenReportText, RoundsEachShareHalfAwayFromZero) {
  const struct {
    std::int64_t part;
    std::size_t whole;
    const char* share;
  } cases[] = {
      {205, 1643, "12.5%"},  // pass 2 of the sample: 12.477
      {1, 16, "6.3%"},       // 6.25 exactly
      {-1, 16, "-6.3%"},    {1, 3, "33.3%"},    {2, 3, "66.7%"},
      {-2, 8, "-25.0%"},    {-2, 4001, "0.0%"},  // -0.0499: no sign on a share that rounds to 0
      {10, 8, "125.0%"},    {0, 8, "0.0%"},
  };
  for (const auto& c : cases) {
    pipeline::screen_report report{};
    report.rle3_bits = c.whole;
    report.passes[0].rle3_bits = c.part;
    std::array<char, pipeline::REPORT_CAPACITY> out;
    const std::string text(out.data(), pipeline::format_report_text(report, out));
    // The share closes the row of the first pass, the second line.
    const std::size_t row_end = text.find('\n', text.find('\n') + 1);
    const std::string row = text.substr(0, row_end);
    EXPECT_EQ(row.substr(row.rfind(' ') + 1), c.share) << c.part << " of " << c.whole;
  }
}

TEST_F(ScreenReport, GivesOneJsonObject) {
  report({{0, 1}, {1, 6}});
  std::array<char, pipeline::REPORT_CAPACITY> out;
  const std::string json(out.data(), pipeline::format_report_json(result, out));
  EXPECT_TRUE(json.starts_with("{\n  \"bits\": 3, \"codes\": 2, \"rle3_bits\": 6, \"left\": 0,\n"))
      << json;
  EXPECT_NE(json.find("    {\"pass\": 1, \"plane\": \"colors\", \"target\": 6, \"stride\": 1, "
                      "\"bits\": 2, \"ones\": 1, \"rle3_bits\": 4},\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("    {\"pass\": 15, \"plane\": \"screen\", \"target\": 95, \"stride\": "
                      "974, \"bits\": 0, \"ones\": 0, \"rle3_bits\": 0}\n  ],\n"),
            std::string::npos)
      << json;
  EXPECT_TRUE(json.ends_with("\"\n  ]\n}\n")) << json;
}

TEST(TextBuilder, CutsWhatDoesNotFitAndWritesNothingPast) {
  std::array<char, 12> buffer;
  buffer.fill('#');
  pipeline::text_builder text(std::span<char>(buffer).first(8));
  text.add("hello").add(std::int64_t{-42});
  EXPECT_FALSE(text.cut());
  EXPECT_EQ(std::string(text.text().begin(), text.text().end()), "hello-42");
  text.add("!").add_padded(7, 3);
  EXPECT_TRUE(text.cut());
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "hello-42####");

  // Padding of any width, wider than a line too.
  std::array<char, 128> wide;
  pipeline::text_builder padded(wide);
  padded.add_padded("x", 70, true).add_padded("y", 40, false).add("|");
  EXPECT_EQ(std::string(padded.text().begin(), padded.text().end()),
            std::string(69, ' ') + "x" + "y" + std::string(39, ' ') + "|");

  pipeline::screen_report report{};
  std::array<char, 64> small;
  small.fill('#');
  EXPECT_EQ(pipeline::format_report_text(report, std::span<char>(small).first(40)), 40u);
  EXPECT_EQ(pipeline::format_report_json(report, std::span<char>(small).first(40)), 40u);
  EXPECT_EQ(std::string(small.begin() + 40, small.end()), std::string(24, '#'));
}

}  // namespace

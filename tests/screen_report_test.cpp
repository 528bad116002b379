// The report of a match: what each pass writes and adds to "rle3", the
// pass map, the two forms of text, and text that never runs past its
// buffer.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pipeline.h"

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

  std::string text() {
    std::array<char, pipeline::REPORT_CAPACITY> out;
    return {out.data(), pipeline::format_report_text(result, out)};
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
  EXPECT_EQ(result.passes[13].ones, 1u);         // pass 14 took colour 7
  EXPECT_FALSE(result.passes[14].color_plane);  // the character pass
}

TEST_F(ScreenReport, WritesAlignedColumnsThenTheMap) {
  report({{0, 1}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}});
  std::string expected =
      "pass  plane   target  stride   bits   ones  rle3_bits   share\n"
      "   1  colors       6       1      8      7         10  125.0%\n"
      "   2  colors       1      39      1      1         -2  -25.0%\n";
  const char* rest[] = {"   3  colors       9     974", "   4  colors       2       1",
                        "   5  colors       8      39", "   6  colors      11     974",
                        "   7  colors      13     487", "   8  colors      12     513",
                        "   9  colors      15      39", "  10  colors       4     713",
                        "  11  colors       3     437", "  12  colors      10     577",
                        "  13  colors      14     974", "  14  colors       7     466",
                        "  15  screen      95     974"};
  for (const char* row : rest) {
    expected += std::string(row) + "      0      0          0    0.0%\n";
  }
  expected +=
      " all                              9      8          8  100.0%\n"
      "codes: 2; left: 0 colour cells that no pass took\n"
      "\n"
      "pass map: the pass that took each colour cell (1-9, a-e for 10-14), . empty, - left\n"
      "21111111" +
      std::string(32, '.') + "\n";
  for (int r = 1; r < scan::ROW_COUNT; ++r) {
    expected += std::string(scan::COLUMN_COUNT, '.') + "\n";
  }
  EXPECT_EQ(text(), expected);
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

  pipeline::screen_report report{};
  std::array<char, 64> small;
  small.fill('#');
  EXPECT_EQ(pipeline::format_report_text(report, std::span<char>(small).first(40)), 40u);
  EXPECT_EQ(pipeline::format_report_json(report, std::span<char>(small).first(40)), 40u);
  EXPECT_EQ(std::string(small.begin() + 40, small.end()), std::string(24, '#'));
}

}  // namespace

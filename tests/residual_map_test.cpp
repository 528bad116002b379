// The residual map's rendering of cell values.

#include <gtest/gtest.h>

#include <string>

#include "scan.h"

namespace {

// A plane of 25 rows by 40 columns, each row ended by a newline, so the map holds 25 * 41 = 1025
// characters.
TEST(ResidualMap, EmptyPlaneIsTwentyFiveLinesOfDots) {
  scan::cell_buffer cells{};
  scan::residual_map map;
  scan::render_residual_map(cells, map);
  std::string expected;
  for (int r = 0; r < 25; ++r) {
    expected += std::string(40, '.') + "\n";
  }
  EXPECT_EQ(std::string(map.begin(), map.end()), expected);
}

// The shift wraps at 256: 218 + 48 = 266 gives 10, the newline, and 254 + 48 = 302 gives 46, a
// dot. Value 0 is the exception, shown as '.' and not as '0'.
TEST(ResidualMap, ShowsEachValueShiftedBy48) {
  const struct {
    std::uint8_t value;
    char shown;
  } cases[] = {{0, '.'},  {1, '1'},     {5, '5'},    {9, '9'},      {10, ':'},  {15, '?'},
               {17, 'A'}, {79, '\x7f'}, {218, '\n'}, {235, '\x1b'}, {254, '.'}, {255, '/'}};
  for (const auto& c : cases) {
    scan::cell_buffer cells{};
    cells[41] = c.value;  // row 1, column 1
    scan::residual_map map;
    scan::render_residual_map(cells, map);
    EXPECT_EQ(map[41 + 1], c.shown) << "value " << int(c.value);
    EXPECT_EQ(map[40], '\n');
    EXPECT_EQ(map[81], '\n');
  }
}

}  // namespace

// The walk tables: which planes they serve, and that each table walk is the
// walk that walk_order computes.

#include <gtest/gtest.h>

#include <set>

#include "scan.h"

namespace {

using scan::SENTINEL_BYTE;

TEST(WalkTables, HoldTheComputedWalkOfEveryPassStride) {
  scan::cell_buffer cells{};
  scan::fill_sentinels(cells);
  std::set<std::int32_t> strides;
  for (int k = 0; k <= scan::COLOR_PASS_COUNT; ++k) {
    strides.insert(scan::strides[k]);
  }
  for (const std::uint8_t cell_zero : {0, 5, 0xFF}) {
    cells[0] = cell_zero;  // whatever cell 0 holds, the walk is the same
    for (const std::int32_t stride : strides) {
      const scan::walk* table = scan::table_walk(stride);
      ASSERT_NE(table, nullptr) << "stride " << stride;
      scan::walk computed;
      scan::walk_order(cells, stride, computed);
      EXPECT_EQ(*table, computed) << "stride " << stride << ", cell 0 holding " << int(cell_zero);
    }
  }
}

TEST(WalkTables, HaveNoWalkForAnotherStride) {
  EXPECT_EQ(scan::table_walk(1012), nullptr);
  EXPECT_EQ(scan::table_walk(2), nullptr);
}

TEST(WalkTables, ServeOnlyPlanesWithoutSentinelsPastCellZero) {
  struct plane_case {
    const char* name;
    std::uint8_t fill;
    int sentinel_at;  // -1: none
    bool served;
  };
  const plane_case cases[] = {
      {"empty", 0, -1, true},
      {"every cell 5", 5, -1, true},
      {"0xFF in cell 0", 5, 0, true},
      {"0xFF in cell 1", 5, 1, false},
      {"0xFF in cell 500", 0, 500, false},
      {"0xFF in cell 999", 5, 999, false},
  };
  for (const plane_case& c : cases) {
    scan::cell_buffer cells;
    cells.fill(c.fill);
    scan::fill_sentinels(cells);
    if (c.sentinel_at >= 0) {
      cells[c.sentinel_at] = SENTINEL_BYTE;
    }
    EXPECT_EQ(scan::walks_from_tables(cells), c.served) << c.name;
  }
  scan::cell_buffer all_sentinels;
  all_sentinels.fill(SENTINEL_BYTE);
  EXPECT_FALSE(scan::walks_from_tables(all_sentinels));
}

}  // namespace

// The walk: walk_order and the walk tables held against a walk that steps
// one position at a time, as the format tells it; and which planes the
// tables serve.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "scan.h"

namespace {

using scan::CELL_COUNT;
using scan::SENTINEL_BYTE;

// The positions a pass processes, found the slow way: from cell 0, step by
// `stride` modulo 1013 for as long as the step lands on 0xFF; with nowhere
// else to go, stay on cell 0.
std::vector<std::uint16_t> step_by_step(const scan::cell_buffer& cells, int stride) {
  constexpr int MODULUS = 1013;
  std::vector<std::uint16_t> order;
  int p = 0;
  for (int visit = 0; visit < CELL_COUNT; ++visit) {
    order.push_back(static_cast<std::uint16_t>(p));
    int q = p;
    int steps = 0;
    do {
      q = (q + stride) % MODULUS;
      ++steps;
    } while (cells[q] == SENTINEL_BYTE && steps <= MODULUS);
    p = cells[q] == SENTINEL_BYTE ? 0 : q;
  }
  return order;
}

std::set<std::int32_t> pass_strides() {
  std::set<std::int32_t> strides;
  for (int k = 0; k <= scan::COLOR_PASS_COUNT; ++k) {
    strides.insert(scan::strides[k]);
  }
  return strides;
}

TEST(WalkOrder, IsTheWalkThatStepsOnePositionAtATime) {
  struct plane_case {
    const char* name;
    std::vector<int> sentinels;  // cells holding 0xFF; the others hold 5
    bool all_but_zero = false;
    bool all = false;
  };
  const plane_case cases[] = {
      {"no 0xFF", {}},
      {"0xFF in cell 0", {0}},
      {"0xFF in cell 1", {1}},
      {"0xFF in cells 39, 500 and 999", {39, 500, 999}},
      {"0xFF in cells 0, 974 and 998", {0, 974, 998}},
      {"0xFF in every cell but cell 0", {}, true},
      {"0xFF in every cell", {}, false, true},
  };
  for (const plane_case& c : cases) {
    scan::cell_buffer cells;
    cells.fill(5);
    scan::fill_sentinels(cells);
    for (const int cell : c.sentinels) cells[cell] = SENTINEL_BYTE;
    if (c.all_but_zero || c.all) {
      std::fill(cells.begin() + (c.all ? 0 : 1), cells.begin() + CELL_COUNT, SENTINEL_BYTE);
    }
    for (const std::int32_t stride : pass_strides()) {
      scan::walk order;
      scan::walk_order(cells, stride, order);
      EXPECT_EQ(std::vector<std::uint16_t>(order.begin(), order.end()), step_by_step(cells, stride))
          << c.name << ", stride " << stride;
    }
  }
}

TEST(WalkTables, HoldTheStepByStepWalkOfEveryPassStride) {
  scan::cell_buffer cells{};
  scan::fill_sentinels(cells);
  for (const std::int32_t stride : pass_strides()) {
    const scan::walk* table = scan::table_walk(stride);
    ASSERT_NE(table, nullptr) << "stride " << stride;
    for (const std::uint8_t cell_zero : {0, 5, 0xFF}) {
      cells[0] = cell_zero;  // whatever cell 0 holds, the walk is the same
      EXPECT_EQ(std::vector<std::uint16_t>(table->begin(), table->end()),
                step_by_step(cells, stride))
          << "stride " << stride << ", cell 0 holding " << int(cell_zero);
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

// The scan tables as the compiler prepares them.

#include <gtest/gtest.h>

#include "scan.h"

namespace {

TEST(PrepareScanTables, GivesThePassOrderAndStrides) {
  const std::array<std::int32_t, 16> color_order = {0,  6,  1, 9, 2,  8,  11, 13,
                                                    12, 15, 4, 3, 10, 14, 7,  5};
  const std::array<std::int32_t, 16> strides = {974, 1,  39,  974, 1,   39,  974, 487,
                                                513, 39, 713, 437, 577, 974, 466, 1};
  EXPECT_EQ(scan::color_order, color_order);
  EXPECT_EQ(scan::strides, strides);
  EXPECT_EQ(scan::walk_modulus, 1013);
}

TEST(PrepareScanTables, ReplacesAStrideThatIsAMultipleOfTheModulus) {
  scan::scan_tables tables;
  tables.strides = {0, 1013, 2026, 1014, 2027, 1012};
  tables = scan::prepare_scan_tables(tables);
  const std::array<std::int32_t, 6> expected = {39, 39, 39, 1, 1, 1012};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), tables.strides.begin()));
}

}  // namespace

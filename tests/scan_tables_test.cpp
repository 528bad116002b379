// The scan tables as the compiler prepares them.

#include <gtest/gtest.h>

#include "scan.h"

namespace {

// Pins the prepared tables and their helpers to written-out values. The first test fixes the order
// and strides, the second gives prepare_scan_tables strides of its own, and the others check
// color_pass_of against that same order and is_prime around the walk modulus.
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
  // Modulo 1013 the first three are 0, a step that would never leave its cell, so each becomes 39;
  // 1014 and 2027 reduce to 1, and 1012 stays.
  tables.strides = {0, 1013, 2026, 1014, 2027, 1012};
  tables = scan::prepare_scan_tables(tables);
  const std::array<std::int32_t, 6> expected = {39, 39, 39, 1, 1, 1012};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), tables.strides.begin()));
}

// The passes' targets in pass order, as the table above lists them.
TEST(ColorPassOf, GivesThePassThatTakesEachValue) {
  const std::array<std::int32_t, 14> targets = {6, 1, 9, 2, 8, 11, 13, 12, 15, 4, 3, 10, 14, 7};
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    EXPECT_EQ(scan::color_pass_of(targets[static_cast<std::size_t>(k - 1)]), k);
  }
  // 0 and 5 are in color_order too, but at indexes 0 and 15, outside passes 1 to 14.
  for (const std::int32_t untaken : {0, 5, 16, 95, 255, -1}) {
    EXPECT_EQ(scan::color_pass_of(untaken), 0) << untaken;
  }
}

TEST(IsPrime, TellsPrimesFromTheirNeighbours) {
  for (const std::int32_t prime : {2, 3, 13, 997, 1009, 1013}) {
    EXPECT_TRUE(scan::is_prime(prime)) << prime;
  }
  // 1001 = 7 * 11 * 13 and 1369 = 37 * 37 pass any test that stops short.
  for (const std::int32_t composite : {0, 1, 4, 9, 1001, 1015, 1369}) {
    EXPECT_FALSE(scan::is_prime(composite)) << composite;
  }
}

}  // namespace

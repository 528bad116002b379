// The code map as the compiler prepares it, and the v it gives each count.

#include <gtest/gtest.h>

#include <map>

#include "runcode.h"

namespace {

TEST(PrepareCodeMap, IsTheIdentityButForTheSwaps) {
  const std::map<int, int> moved = {{7, 8},   {8, 7},   {11, 17}, {13, 25}, {14, 13},
                                    {15, 18}, {17, 11}, {18, 15}, {25, 14}};
  for (int i = 0; i < runcode::CODE_MAP_SIZE; ++i) {
    const auto it = moved.find(i);
    EXPECT_EQ(runcode::code_map[i], it == moved.end() ? i : it->second) << "index " << i;
  }
}

TEST(CodeValue, KeepsTheRunLengthPastTheMap) {
  EXPECT_EQ(runcode::code_value(0), 1u);
  EXPECT_EQ(runcode::code_value(10), 17u);
  EXPECT_EQ(runcode::code_value(254), 255u);
  EXPECT_EQ(runcode::code_value(255), 256u);
  EXPECT_EQ(runcode::code_value(14000), 14001u);
}

}  // namespace

// The gamma code written for each count.

#include <gtest/gtest.h>

#include <string>

#include "runcode.h"

namespace {

std::string code_of(std::uint32_t count) {
  char out[runcode::MAX_GAMMA_CODE_SIZE];
  return {out, runcode::write_gamma_code(count, out)};
}

TEST(WriteGammaCode, CodesEachCountThroughTheMap) {
  const struct {
    std::uint32_t count;
    std::string code;
  } cases[] = {
      {0, "1"},
      {1, "010"},
      {2, "011"},
      {3, "00100"},
      {4, "00101"},
      {5, "00110"},
      {6, "0001000"},
      {7, "00111"},
      {8, "0001001"},
      {9, "0001010"},
      {10, "000010001"},
      {11, "0001100"},
      {12, "000011001"},
      {13, "0001101"},
      {14, "000010010"},
      {15, "000010000"},
      {16, "0001011"},
      {17, "0001111"},
      {24, "0001110"},
      {30, "000011111"},
      {254, "000000011111111"},
      {255, "00000000100000000"},
      {14000,
       "0000000000000"
       "11011010110001"},
      {15000,
       "0000000000000"
       "11101010011001"},
      {4294967294u, std::string(31, '0') + std::string(32, '1')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_of(c.count), c.code) << "count " << c.count;
  }
}

}  // namespace

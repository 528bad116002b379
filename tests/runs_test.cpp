// Splitting a bit stream into runs and coding them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runcode.h"

namespace {

std::string encode(const std::string& bits) {
  runcode::code_tables tables;
  runcode::prepare_code_map(tables);
  std::vector<char> out(runcode::max_run_code_size(bits.size()));
  return {out.data(), runcode::encode_runs(tables, bits, out)};
}

TEST(EncodeRuns, CodesTheRunsAfterALeadingZero) {
  const struct {
    std::string bits;
    std::string rle3;
  } cases[] = {
      {"", "1"},                                // the leading '0' alone
      {"1", "11"},                              // counts 0 and 0
      {"0", "010"},                             // count 1
      {"1111111111", "1" "0001010"},            // counts 0 and 9
      {"1111111", "1" "0001000"},               // count 6 codes as v 8
      {"11111111", "1" "00111"},                // count 7 codes as v 7
      {std::string(14, '0'), "000010010"},      // count 14 codes as v 18
      {"0110", "010" "010" "1"},                // counts 1, 1, 0
      {std::string(254, '0') + "1", "000000011111111" "1"},
      {std::string(255, '0'), "00000000100000000"},  // count 255: v 256
      {std::string(14000, '0'), "0000000000000" "11011010110001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.bits), c.rle3) << "bits of length " << c.bits.size();
  }
}

TEST(EncodeRuns, StaysWithinTheSizeBound) {
  // Runs of two cost the most per bit (three characters); single bits and
  // mixed lengths come near it.
  std::string pairs, singles, mixed;
  for (int i = 0; i < 7500; ++i) {
    pairs += i % 2 ? "00" : "11";
    singles += i % 2 ? "1" : "0";
    mixed += std::string(1 + i % 5, i % 2 ? '1' : '0');
  }
  for (const std::string* bits : {&pairs, &singles, &mixed}) {
    EXPECT_LE(encode(*bits).size(), runcode::max_run_code_size(bits->size()));
  }
  EXPECT_EQ(encode(pairs).size(), 1 + 3 * 7500);  // count 0, then 7500 of count 1
}

}  // namespace

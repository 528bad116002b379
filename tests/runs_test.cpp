// Splitting a bit stream into runs and coding them, the way back, the code
// that holds a bit, and the sizes of the codes of a stream's prefixes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runcode.h"

namespace {

std::string encode(const std::string& bits) {
  std::vector<char> out(runcode::max_run_code_size(bits.size()));
  return {out.data(), runcode::encode_runs(bits, out)};
}

TEST(EncodeRuns, CodesTheRunsAfterALeadingZero) {
  const struct {
    std::string bits;
    std::string rle3;
  } cases[] = {
      {"", "1"},     // the leading '0' alone
      {"1", "11"},   // counts 0 and 0
      {"0", "010"},  // count 1
      {"1111111111",
       "1"
       "0001010"},  // counts 0 and 9
      {"1111111",
       "1"
       "0001000"},  // count 6 codes as v 8
      {"11111111",
       "1"
       "00111"},                            // count 7 codes as v 7
      {std::string(14, '0'), "000010010"},  // count 14 codes as v 18
      {"0110",
       "010"
       "010"
       "1"},  // counts 1, 1, 0
      {std::string(254, '0') + "1",
       "000000011111111"
       "1"},
      {std::string(255, '0'), "00000000100000000"},  // count 255: v 256
      {std::string(14000, '0'),
       "0000000000000"
       "11011010110001"},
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

std::string decode(const std::string& codes, runcode::decode_result& result,
                   std::size_t capacity = 15000) {
  std::vector<char> out(capacity);
  result = runcode::decode_runs(codes, out);
  return {out.data(), result.bit_count};
}

TEST(DecodeRuns, GivesBackEveryStreamThatWasEncoded) {
  const std::string streams[] = {
      "",
      "0",
      "1",
      "01",
      "10",
      "0110100111",
      std::string(254, '0'),
      std::string(255, '1'),
      std::string(256, '0') + std::string(256, '1') + "0",
      // Not "1" + std::string: MinGW's GCC 12 warns of it (-Wrestrict) wrongly.
      std::string(1, '1') + std::string(15000 - 1, '0'),
      std::string(15000, '1'),
  };
  for (const std::string& bits : streams) {
    runcode::decode_result result;
    EXPECT_EQ(decode(encode(bits), result), bits) << "length " << bits.size();
    EXPECT_EQ(result.status, runcode::decode_status::ok);
  }
  // Every run length from 1 to 300 after each bit value.
  std::string lengths;
  for (int length = 1; length <= 300; ++length) {
    lengths += std::string(length, length % 2 ? '1' : '0');
  }
  runcode::decode_result result;
  EXPECT_EQ(decode(encode(lengths), result, lengths.size()), lengths);
  EXPECT_EQ(result.code_count, 301u);
}

TEST(DecodeRuns, ReportsWhereADamagedStreamGoesWrong) {
  using runcode::decode_status;
  const struct {
    std::string codes;
    decode_status status;
    std::size_t offset;
  } cases[] = {
      {"", decode_status::truncated_code, 0},  // not even the last run's code
      {"0", decode_status::truncated_code, 0},
      {"1"
       "00",
       decode_status::truncated_code, 1},
      {"1"
       "0001",
       decode_status::truncated_code, 1},  // three bits short
      {"1"
       "2",
       decode_status::bad_byte, 1},
      {"1"
       "0x1",
       decode_status::bad_byte, 2},
      {"010"
       "01\n",
       decode_status::bad_byte, 5},  // a line end is no bit
      {std::string(32, '0') + "1", decode_status::run_too_long, 0},
      {"1"
       "00000000000000"
       "100000000000000",
       decode_status::run_too_long, 1},  // 16,384
  };
  for (const auto& c : cases) {
    runcode::decode_result result;
    decode(c.codes, result);
    EXPECT_EQ(result.status, c.status) << c.codes;
    EXPECT_EQ(result.offset, c.offset) << c.codes;
  }
}

TEST(DecodeRuns, NeverWritesPastItsOutput) {
  runcode::decode_result result;
  EXPECT_EQ(decode(encode(std::string(10, '1')), result, 9), "");
  EXPECT_EQ(result.status, runcode::decode_status::run_too_long);
  EXPECT_EQ(result.offset, 1u);
  EXPECT_EQ(decode(encode(std::string(10, '1')), result, 10), std::string(10, '1'));
}

TEST(FindCode, NamesTheCodeThatWritesABit) {
  // bits 11 0000000 1: codes 1 | 010 | 0001000 | 1 (counts 0, 1, 6, 0).
  const std::string codes = encode(
      "110000000"
      "1");
  ASSERT_EQ(codes,
            "1"
            "010"
            "0001000"
            "1");
  const struct {
    std::size_t bit;
    std::size_t first_byte, last_byte, first_bit, bit_count;
  } cases[] = {
      {0, 1, 3, 0, 2},  // the first code writes no bit: its run is the leading '0'
      {1, 1, 3, 0, 2},    {2, 4, 10, 2, 7},   {8, 4, 10, 2, 7},
      {9, 11, 11, 9, 1},  {10, 11, 11, 9, 1},  // past the stream: the last code
      {99, 11, 11, 9, 1},
  };
  for (const auto& c : cases) {
    const runcode::code_place place = runcode::find_code(codes, c.bit);
    EXPECT_EQ(place.first_byte, c.first_byte) << "bit " << c.bit;
    EXPECT_EQ(place.last_byte, c.last_byte) << "bit " << c.bit;
    EXPECT_EQ(place.first_bit, c.first_bit) << "bit " << c.bit;
    EXPECT_EQ(place.bit_count, c.bit_count) << "bit " << c.bit;
  }
  // A first code that writes bits holds bit 0.
  const runcode::code_place first = runcode::find_code(encode("0011"), 0);
  EXPECT_EQ(first.first_byte, 0u);
  EXPECT_EQ(first.last_byte, 2u);  // count 2: 011
  EXPECT_EQ(first.bit_count, 2u);
  // The stream of no bits is one code.
  EXPECT_EQ(runcode::find_code(std::string("1"), 0).last_byte, 0u);
}

TEST(PrefixCodeSizes, AreTheSizesOfTheCodesOfEachPrefix) {
  std::string mixed;
  for (int i = 0; i < 40; ++i) {
    mixed += std::string(1 + i * 7 % 13, i % 2 ? '1' : '0');
  }
  const std::string streams[] = {
      "",
      "1",
      "0",
      "1111111"
      "1",  // count 6 to 7: the prefix of 8 bits codes shorter than that of 7
      "0011",
      std::string(300, '0') + "1",
      mixed,
  };
  for (const std::string& bits : streams) {
    // Every cut, each once and in pairs, as the passes of an empty plane give.
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut <= bits.size(); ++cut) {
      cuts.push_back(cut);
      cuts.push_back(cut);
    }
    std::vector<std::size_t> sizes(cuts.size());
    runcode::prefix_code_sizes(bits, cuts, sizes);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      EXPECT_EQ(sizes[i], encode(bits.substr(0, cuts[i])).size())
          << "prefix of " << cuts[i] << " of a stream of " << bits.size();
    }
  }
  std::size_t size = 0;
  const std::size_t seven[] = {7};
  runcode::prefix_code_sizes(std::string(8, '1'), seven, {&size, 1});
  EXPECT_EQ(size, 8u);  // 1 0001000
}

}  // namespace

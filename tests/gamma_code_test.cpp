// The gamma code written for each count, and read back.

#include <gtest/gtest.h>

#include <string>

#include "runcode.h"

namespace {

std::string code_of(std::uint32_t count) {
  char out[runcode::MAX_GAMMA_CODE_SIZE];
  // The writer's return value gives the string its length, so nothing here relies on a terminating
  // null in the buffer.
  return {out, runcode::write_gamma_code(count, out)};
}

// Codes by count, as the format gives them.
const struct {
  std::uint32_t count;
  // The zeros tell how many digits follow the first 1: "00110" has two, then 110, which is 6. The
  // values do not rise with the count: 6 is written as 8 ("0001000"), but 7 as 7 ("00111").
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

TEST(WriteGammaCode, CodesEachCountThroughTheMap) {
  for (const auto& c : cases) {
    EXPECT_EQ(code_of(c.count), c.code) << "count " << c.count;
  }
}

TEST(ReadGammaCode, ReadsBackEachCountAndStopsAtTheCodesEnd) {
  for (const auto& c : cases) {
    // What follows a code is not read.
    const std::string stream = c.code + "0x";
    // The added 0 could begin another code and the x is a bad byte, so reading past the end would
    // change the size or the status.
    const runcode::gamma_read read = runcode::read_gamma_code(stream);
    EXPECT_EQ(read.status, runcode::decode_status::ok) << c.code;
    EXPECT_EQ(read.count, c.count) << c.code;
    EXPECT_EQ(read.size, c.code.size()) << c.code;
  }
}

TEST(ReadGammaCode, SaysWhereACodeGoesWrong) {
  using runcode::decode_status;
  const struct {
    std::string codes;
    decode_status status;
    // A truncated code or too long a run is reported at the code's start, a bad byte at its own
    // position: in "001\n0" the newline is at 3.
    std::size_t offset;
  } failures[] = {
      {"", decode_status::truncated_code, 0},
      {"000", decode_status::truncated_code, 0},
      {"0001", decode_status::truncated_code, 0},  // three bits short
      {"2", decode_status::bad_byte, 0},
      {"0x1", decode_status::bad_byte, 1},
      {"001\n0", decode_status::bad_byte, 3},
      {std::string(31, '0') + "1" + std::string(30, '1'), decode_status::truncated_code, 0},
      {std::string(32, '0') + "1", decode_status::run_too_long, 0},
  };
  for (const auto& f : failures) {
    const runcode::gamma_read read = runcode::read_gamma_code(f.codes);
    EXPECT_EQ(read.status, f.status) << f.codes;
    EXPECT_EQ(read.offset, f.offset) << f.codes;
  }
}

TEST(GammaCodeSize, IsTheLengthOfTheCodeWritten) {
  for (std::uint32_t count = 0; count < 600; ++count) {
    EXPECT_EQ(runcode::gamma_code_size(count), code_of(count).size()) << "count " << count;
  }
  // The sweep compares the size with the writer alone; these fixed codes check it independently,
  // up to the 63 characters of 4294967294.
  for (const auto& c : cases) {
    EXPECT_EQ(runcode::gamma_code_size(c.count), c.code.size()) << "count " << c.count;
  }
}

}  // namespace

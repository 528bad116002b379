// Checking a run code stream against two planes: what a mismatch names.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline.h"

namespace {

using scan::CELL_COUNT;

std::vector<std::uint8_t> plane(const std::map<int, std::uint8_t>& cells) {
  std::vector<std::uint8_t> bytes(CELL_COUNT, 0);
  for (const auto& [cell, value] : cells) bytes[cell] = value;
  return bytes;
}

class VerifyScreen : public ::testing::Test {
 protected:
  // The message for `rle3` against the colour plane `colors` over an empty
  // character plane; "" for a match.
  std::string check(const std::vector<std::uint8_t>& colors, std::string_view rle3) {
    pipeline::verify_screen(colors, plane({}), rle3, bits, verified);
    return verified.message;
  }

  static scan::bit_stream bits;
  static pipeline::verification verified;
};

scan::bit_stream VerifyScreen::bits;
pipeline::verification VerifyScreen::verified;

TEST_F(VerifyScreen, NamesTheFirstContradictedBitInStreamOrder) {
  // rle3 of cell 5 holding 9 and cell 100 holding 6 (bits 01 0 1, codes 010
  // 1 1 1), against cell 5 holding 2 and cell 100 holding 1. Cell 5 comes
  // first in cell order, but pass 1 writes the bit of cell 100 before any
  // pass tells cell 5 from colour 2.
  static pipeline::encoded_screen encoded;
  pipeline::encode_screen(plane({{5, 9}, {100, 6}}), plane({}), encoded);
  EXPECT_EQ(check(plane({{5, 2}, {100, 1}}), {encoded.rle3.data(), encoded.rle3_size}),
            "cell 100 (row 2, column 20): colors.bin holds 1, rle3 says colour 6: bit 1 of the "
            "decoded stream, colour pass 1, in the code at rle3 byte 3");
  EXPECT_EQ(verified.outcome, pipeline::verdict::mismatch);
}

TEST_F(VerifyScreen, SaysWhereAStreamOfTooFewOrTooManyBitsEnds) {
  // Ten cells of colour 6 give ten '1's: codes 1 and 0001010 (count 9).
  const std::vector<std::uint8_t> ten_sixes =
      plane({{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6}});
  const struct {
    std::string rle3;
    std::string message;
  } cases[] = {
      {"1"
       "0001010",
       ""},
      {"1"
       "0001001",  // count 8
       "rle3 holds 9 bits, too few for these planes, which give 10: the stream ends with the "
       "code at rle3 bytes 1 to 7"},
      {"1"
       "0001011",  // count 16
       "rle3 holds 17 bits, 7 more than these planes give: the first too many, bit 10, is in the "
       "code at rle3 bytes 1 to 7"},
      {"1"
       "0001010"
       "1"
       "1",  // two codes more, the first of a '0'
       "rle3 holds 12 bits, 2 more than these planes give: the first too many, bit 10, is in the "
       "code at rle3 byte 8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(ten_sixes, c.rle3), c.message) << c.rle3;
  }
}

}  // namespace

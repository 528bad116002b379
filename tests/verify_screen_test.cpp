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

TEST_F(VerifyScreen, NamesTheByteWhereAStreamStopsDecoding) {
  // Ten cells of colour 6 code to 1 0001010.
  const std::vector<std::uint8_t> ten_sixes =
      plane({{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6}});
  const struct {
    std::string rle3;
    std::string message;
  } cases[] = {
      // A code cut short is named by the byte where it starts.
      {"1000101", "rle3: byte 1: a code cut short by the end of the stream"},
      {"10", "rle3: byte 1: a code cut short by the end of the stream"},
      {"0", "rle3: byte 0: a code cut short by the end of the stream"},
      {"1" + std::string(32, '0') + "1", "rle3: byte 1: more bits than a screen has"},
      // A run longer than the room left: the code of 15,001 '1's after one '0'.
      {"010" + std::string(13, '0') + "11101010011001",
       "rle3: byte 3: more bits than a screen has"},
      {"10001012", "rle3: byte 7: '2' (0x32), not '0' or '1' (the last byte of the file)"},
      {"1000\n1010", "rle3: byte 4: a line feed (0x0a), not '0' or '1'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(ten_sixes, c.rle3), c.message) << c.rle3;
    EXPECT_EQ(verified.outcome, pipeline::verdict::malformed) << c.rle3;
  }
}

TEST_F(VerifyScreen, NamesThePlaneThatACharacterCellCameFrom) {
  // screen.bin of 500 bytes: cells 0 to 499 come from it, the others from
  // what the colour passes left, where 95 (no pass's colour) stays. rle3
  // says 95 in the cell, and the planes now hold 96 there.
  const struct {
    std::size_t cell;
    std::string message;
  } cases[] = {
      {499,
       "cell 499 (row 12, column 19): screen.bin holds 96, rle3 says 95: bit 14 of the decoded "
       "stream, the character pass, in the code at rle3 byte 9"},
      {500,
       "cell 500 (row 12, column 20): the character plane (left by the colour passes) holds 96, "
       "rle3 says 95: bit 14 of the decoded stream, the character pass, in the code at rle3 byte "
       "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    std::vector<std::uint8_t> colors = plane({{static_cast<int>(c.cell), 95}});
    std::vector<std::uint8_t> screen(500, 0);
    if (c.cell < screen.size()) {
      screen[c.cell] = 95;
    }
    static pipeline::encoded_screen encoded;
    pipeline::encode_screen(colors, screen, encoded);
    colors[c.cell] = 96;
    if (c.cell < screen.size()) {
      screen[c.cell] = 96;
    }
    pipeline::verify_screen(colors, screen, encoded.rle3_bytes(), bits, verified);
    EXPECT_EQ(verified.outcome, pipeline::verdict::mismatch);
    EXPECT_EQ(std::string(verified.message), c.message);
  }
}

}  // namespace

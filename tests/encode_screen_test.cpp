// The pipeline in memory: one encoded_screen used for many screens, and the
// map as a terminal is shown it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline.h"

namespace {

std::string text(std::span<const char> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(EncodeScreen, GivesASecondScreenWhatAFreshEncodingGives) {
  // The first leaves value 17 in every cell, which no pass takes; the second
  // has empty planes, so a cell left over would yield bits.
  const std::vector<std::uint8_t> first_colors(scan::CELL_COUNT, 17);
  const std::vector<std::uint8_t> none;
  static pipeline::encoded_screen reused;
  static pipeline::encoded_screen fresh;
  pipeline::encode_screen(first_colors, none, reused);
  pipeline::encode_screen(none, none, reused);
  pipeline::encode_screen(none, none, fresh);
  EXPECT_EQ(text(reused.bit_bytes()), "");
  EXPECT_EQ(text(reused.rle3_bytes()), text(fresh.rle3_bytes()));
  EXPECT_EQ(reused.map, fresh.map);
  EXPECT_EQ(reused.cells, fresh.cells);
}

TEST(EncodeScreen, MasksWhatATerminalWouldActOn) {
  const struct {
    unsigned char byte;
    char shown;
  } cases[] = {
      {0x00, '?'}, {0x0A, '?'}, {0x1B, '?'}, {0x1F, '?'}, {0x20, ' '},
      {0x7E, '~'}, {0x7F, '?'}, {0x80, '?'}, {0xFF, '?'},
  };
  scan::residual_map map;
  map.fill('.');
  for (std::size_t i = scan::COLUMN_COUNT; i < map.size(); i += scan::COLUMN_COUNT + 1) {
    map[i] = '\n';
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    map[k] = static_cast<char>(cases[k].byte);
  }
  pipeline::mask_unprintable(map);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(map[k], cases[k].shown) << "byte " << int{cases[k].byte};
  }
  for (std::size_t i = scan::COLUMN_COUNT; i < map.size(); i += scan::COLUMN_COUNT + 1) {
    EXPECT_EQ(map[i], '\n') << "line end at " << i;
  }
}

}  // namespace

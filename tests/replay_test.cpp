// Replaying the passes from the cells' classes and the bit stream.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "scan.h"

namespace {

using scan::CELL_COUNT;

struct screen {
  std::array<std::uint8_t, CELL_COUNT> colors{};
  std::array<std::uint8_t, CELL_COUNT> characters{};
};

class Replay : public ::testing::Test {
 protected:
  // Encodes `s` and replays what it wrote.
  void encode_and_replay(const screen& s) {
    scan::cell_buffer cells{};
    scan::fill_sentinels(cells);
    scan::load_plane(cells, s.colors.data(), CELL_COUNT);
    bits.size = 0;
    scan::run_color_passes(cells, bits);
    for (int i = 0; i < CELL_COUNT; ++i) {
      colors[i] = scan::classify(s.colors[i]);
    }
    left = cells;
    scan::load_plane(cells, s.characters.data(), CELL_COUNT);
    scan::run_character_pass(cells, bits);
    for (int i = 0; i < CELL_COUNT; ++i) {
      characters[i] = scan::classify(s.characters[i]);
    }
    scan::replay_passes(colors, characters, {bits.bits.data(), bits.size}, replayed);
  }

  // The replay names the colour of every cell that a pass emptied and marks
  // exactly the cells of MARKER_CODE.
  void expect_rebuilt(const screen& s) {
    EXPECT_FALSE(replayed.ran_out);
    EXPECT_EQ(replayed.bits_used, bits.size);
    for (int i = 0; i < CELL_COUNT; ++i) {
      const bool taken = s.colors[i] != 0 && left[i] == 0;
      EXPECT_EQ(replayed.taken_by[i], taken ? s.colors[i] : scan::NOT_TAKEN) << "cell " << i;
      EXPECT_EQ(replayed.marked[i], s.characters[i] == scan::MARKER_CODE) << "cell " << i;
    }
  }

  scan::bit_stream bits;
  scan::cell_buffer left;  // the colour plane as its passes left it
  scan::plane_classes colors;
  scan::plane_classes characters;
  scan::replayed_screen replayed;
};

TEST_F(Replay, RebuildsARandomScreenWithSentinels) {
  std::mt19937 random(7);
  screen s;
  for (int i = 0; i < CELL_COUNT; ++i) {
    s.colors[i] = static_cast<std::uint8_t>(random() % 18);  // 16 and 17 are left too
    s.characters[i] = random() % 4 == 0 ? scan::MARKER_CODE : 'A' + random() % 26;
  }
  for (const int i : {0, 1, 2, 500, 999}) {
    s.colors[i] = scan::SENTINEL_BYTE;
    s.characters[(i + 7) % CELL_COUNT] = scan::SENTINEL_BYTE;
  }
  encode_and_replay(s);
  expect_rebuilt(s);
}

TEST_F(Replay, RebuildsTheAllSentinelScreen) {
  screen s;
  s.colors.fill(scan::SENTINEL_BYTE);
  s.characters.fill(scan::SENTINEL_BYTE);
  s.characters[0] = scan::MARKER_CODE;
  encode_and_replay(s);
  EXPECT_EQ(bits.size, 14001u);  // cell 0 a thousand times a colour pass, then its '1'
  expect_rebuilt(s);
}

TEST_F(Replay, TellsAStreamThatIsTooShortOrTooLong) {
  screen s;
  s.colors.fill(6);
  s.characters.fill(scan::MARKER_CODE);
  encode_and_replay(s);
  ASSERT_EQ(bits.size, 2000u);
  scan::replay_passes(colors, characters, {bits.bits.data(), 1999}, replayed);
  EXPECT_TRUE(replayed.ran_out);
  bits.bits[2000] = '0';
  scan::replay_passes(colors, characters, {bits.bits.data(), 2001}, replayed);
  EXPECT_FALSE(replayed.ran_out);
  EXPECT_EQ(replayed.bits_used, 2000u);
}

TEST_F(Replay, TellsABitThatNoEncodingWrites) {
  // Cell 999 is stepped over, so pass 1 comes back to cell 0 at its end.
  screen s;
  s.colors[0] = 6;
  s.colors[999] = scan::SENTINEL_BYTE;
  encode_and_replay(s);
  ASSERT_EQ(std::string(bits.bits.data(), bits.size), "1");
  // A '0' at the first visit and a '1' at the second: the same planes would
  // rebuild, but the encoder writes '0' again when it comes back.
  scan::replay_passes(colors, characters, std::string_view("01"), replayed);
  EXPECT_EQ(replayed.impossible_bit, 1u);
  EXPECT_EQ(replayed.impossible_cell, 0u);
  scan::replay_passes(colors, characters, std::string_view("1"), replayed);
  EXPECT_EQ(replayed.impossible_bit, scan::NO_BIT);

  // With cells 998 and 999 stepped over, pass 1 comes back to cell 1 too:
  // a '0' there, then a '1' at its second visit, names cell 1 in pass 1.
  screen t;
  t.colors[1] = 6;
  t.colors[998] = t.colors[999] = scan::SENTINEL_BYTE;
  encode_and_replay(t);
  ASSERT_EQ(std::string(bits.bits.data(), bits.size), "1");
  scan::replay_passes(colors, characters, std::string_view("01"), replayed);
  EXPECT_EQ(replayed.impossible_bit, 1u);
  EXPECT_EQ(replayed.impossible_cell, 1u);
  EXPECT_EQ(replayed.impossible_pass, 1);
}

TEST_F(Replay, RebuildsARandomScreenAlongTheWalkTables) {
  std::mt19937 random(11);
  screen s;
  for (int i = 0; i < CELL_COUNT; ++i) {
    s.colors[i] = static_cast<std::uint8_t>(random() % 18);
    s.characters[i] = random() % 3 == 0 ? scan::MARKER_CODE : 'a' + random() % 26;
  }
  s.colors[0] = scan::SENTINEL_BYTE;  // met first by every pass, and no stop to the tables
  encode_and_replay(s);
  expect_rebuilt(s);
}

// Which pass and cell each bit of a small screen comes from. Pass 1 (stride
// 1) meets cells 1, 3, 5 and 40 in row order; pass 2 (stride 39) meets cell
// 1 at its 26th step and cell 40 at its 27th; cell 1 (colour 5) gives a '0'
// in every colour pass; the character pass starts at cell 0.
TEST_F(Replay, TellsThePassAndCellOfEveryBit) {
  const auto ones = [](int count) { return std::vector<std::size_t>(count, 1); };
  auto join = [](std::vector<std::vector<std::size_t>> parts) {
    std::vector<std::size_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const struct {
    const char* what;
    std::vector<int> sentinels;  // colour cells holding 0xFF
    std::string bits;
    std::vector<std::size_t> pass_ends;  // passes 1 to 15
    std::vector<std::size_t> cells;      // of each bit
  } cases[] = {
      {"along the walk tables",
       {},
       "0110"
       "01"
       "000000000000"
       "10",
       {4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20},
       join({{1, 3, 5, 40}, {1, 40}, ones(12), {0, 7}})},
      // With 0xFF in cells 998 and 999 a walk meets its first stop again at
      // its end: for stride 1 (passes 1 and 4) that is cell 1.
      {"along computed walks",
       {998, 999},
       "01100"
       "01"
       "0"
       "00"
       "0000000000"
       "10",
       {5, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22},
       join({{1, 3, 5, 40, 1}, {1, 40}, {1}, {1, 1}, ones(10), {0, 7}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen s;
    s.colors[1] = 5;
    s.colors[3] = 6;
    s.colors[5] = 6;
    s.colors[40] = 1;
    for (const int cell : c.sentinels) s.colors[cell] = scan::SENTINEL_BYTE;
    s.characters[0] = scan::MARKER_CODE;
    s.characters[7] = 'A';
    encode_and_replay(s);
    ASSERT_EQ(std::string(bits.bits.data(), bits.size), c.bits);
    expect_rebuilt(s);
    EXPECT_EQ(replayed.pass_ends[0], 0u);
    EXPECT_EQ(std::vector<std::size_t>(replayed.pass_ends.begin() + 1, replayed.pass_ends.end()),
              c.pass_ends);
    ASSERT_EQ(c.cells.size(), bits.size);
    int pass = 1;
    for (std::size_t bit = 0; bit < bits.size; ++bit) {
      while (bit >= c.pass_ends[pass - 1]) ++pass;
      const scan::bit_place place =
          scan::locate_bit(colors, characters, {bits.bits.data(), bits.size}, bit);
      EXPECT_EQ(place.pass, pass) << "bit " << bit;
      EXPECT_EQ(place.cell, c.cells[bit]) << "bit " << bit;
    }
  }
}

}  // namespace

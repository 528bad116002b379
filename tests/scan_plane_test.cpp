// The stride walk and the passes over a plane.

#include <gtest/gtest.h>

#include <string>

#include "scan.h"

namespace {

using scan::CELL_COUNT;
using scan::SENTINEL_BYTE;

class ScanPlane : public ::testing::Test {
 protected:
  ScanPlane() {
    cells.fill(0);
    scan::fill_sentinels(cells);
  }

  void fill_plane(std::uint8_t value) { std::fill_n(cells.begin(), CELL_COUNT, value); }

  std::string pass(std::int32_t target, std::int32_t stride) {
    bits.size = 0;
    scan::scan_plane(cells, target, stride, bits);
    return {bits.bits.data(), bits.size};
  }

  std::string color_passes() {
    bits.size = 0;
    scan::run_color_passes(cells, bits);
    return {bits.bits.data(), bits.size};
  }

  // The positions a pass with `stride` processes, in order.
  std::vector<int> walk_order(std::int32_t stride) {
    scan::walk order;
    scan::walk_order(cells, stride, order);
    return {order.begin(), order.end()};
  }

  scan::cell_buffer cells;
  scan::bit_stream bits;
};

TEST_F(ScanPlane, EmptyPlaneYieldsNothingInAnyPass) {
  EXPECT_EQ(color_passes(), "");
  scan::run_character_pass(cells, bits);
  EXPECT_EQ(bits.size, 0u);
}

TEST_F(ScanPlane, MarksAndEmptiesTheTargetCells) {
  std::fill_n(cells.begin(), 10, 6);
  cells[10] = 3;
  EXPECT_EQ(pass(6, 1), "11111111110");
  EXPECT_EQ(std::count(cells.begin(), cells.begin() + CELL_COUNT, 0), CELL_COUNT - 1);
  EXPECT_EQ(cells[10], 3);
  EXPECT_EQ(pass(6, 1), "0");  // what is left of the plane
}

TEST_F(ScanPlane, EachColourIsTakenByItsOwnPass) {
  // A cell of the colour of pass k gives k - 1 '0's, then its '1'; a colour
  // no pass takes gives fourteen '0's and stays.
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    cells[0] = static_cast<std::uint8_t>(scan::color_order[k]);
    EXPECT_EQ(color_passes(), std::string(k - 1, '0') + "1") << "pass " << k;
    EXPECT_EQ(cells[0], 0);
  }
  for (const std::uint8_t left : {5, 16, 95, 254}) {
    cells[0] = left;
    EXPECT_EQ(color_passes(), std::string(14, '0')) << int(left);
    EXPECT_EQ(cells[0], left);
  }
}

TEST_F(ScanPlane, WalksEveryCellOnceWhenNoCellIsASentinel) {
  for (const std::int32_t stride : {1, 39, 466, 487, 974, 1012}) {
    std::vector<int> order = walk_order(stride);
    EXPECT_EQ(order[0], 0);
    std::sort(order.begin(), order.end());
    for (int i = 0; i < CELL_COUNT; ++i) {
      ASSERT_EQ(order[i], i) << "stride " << stride;
    }
  }
  EXPECT_EQ(walk_order(1)[999], 999);  // row order
}

TEST_F(ScanPlane, Stride974WalksTheCycleOf39Backwards) {
  std::vector<int> forward = walk_order(39);
  std::vector<int> backward = walk_order(974);
  std::reverse(backward.begin() + 1, backward.end());
  EXPECT_EQ(forward, backward);
}

TEST_F(ScanPlane, SentinelCellsAreSteppedOverAndTheWalkGoesRoundAgain) {
  fill_plane(3);
  cells[1] = SENTINEL_BYTE;
  cells[500] = SENTINEL_BYTE;
  // 998 reachable cells: the last two positions start the cycle again at
  // cell 0 and cell 2, still holding 3, so they yield a second '0'.
  const std::vector<int> order = walk_order(1);
  EXPECT_EQ(order[997], 999);
  EXPECT_EQ(order[998], 0);
  EXPECT_EQ(order[999], 2);
  EXPECT_EQ(pass(7, 1), std::string(1000, '0'));
  EXPECT_EQ(cells[500], SENTINEL_BYTE);
  // Cells emptied on the first round yield nothing on the second.
  fill_plane(7);
  cells[1] = SENTINEL_BYTE;
  cells[500] = SENTINEL_BYTE;
  EXPECT_EQ(pass(7, 1), std::string(998, '1'));
}

TEST_F(ScanPlane, ASentinelInCellZeroIsProcessedButNeverEmptied) {
  fill_plane(7);
  cells[0] = SENTINEL_BYTE;
  // Cell 0 yields '0'; a later return to it steps over it.
  EXPECT_EQ(pass(7, 39), "0" + std::string(999, '1'));
  EXPECT_EQ(cells[0], SENTINEL_BYTE);
  EXPECT_EQ(walk_order(39)[999], 974);  // the cycle's last cell before 0
}

TEST_F(ScanPlane, OnlyCellZeroLeftIsProcessedAThousandTimes) {
  fill_plane(SENTINEL_BYTE);
  cells[0] = 9;
  EXPECT_EQ(pass(4, 39), std::string(1000, '0'));
  EXPECT_EQ(pass(9, 487), "1");
  EXPECT_EQ(cells[0], 0);
}

TEST_F(ScanPlane, AllSentinelPlaneEndsWithCellZeroAThousandTimes) {
  fill_plane(SENTINEL_BYTE);
  for (const std::int32_t stride : {1, 39, 974}) {
    EXPECT_EQ(walk_order(stride), std::vector<int>(CELL_COUNT, 0));
  }
  EXPECT_EQ(color_passes(), std::string(14000, '0'));
}

TEST_F(ScanPlane, ColorPassesAreTheFourteenPassesInOrder) {
  // The passes share walks between equal strides; that must change nothing.
  for (int i = 0; i < CELL_COUNT; ++i) {
    cells[i] = static_cast<std::uint8_t>((i * 7 + i / 40) % 17);
  }
  cells[3] = cells[500] = cells[998] = SENTINEL_BYTE;
  scan::cell_buffer copy = cells;
  const std::string together = color_passes();
  std::swap(copy, cells);
  std::string one_by_one;
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    one_by_one += pass(scan::color_order[k], scan::strides[k]);
  }
  EXPECT_EQ(together, one_by_one);
  EXPECT_EQ(cells, copy);
}

TEST_F(ScanPlane, PassesMatchPassesAlongTheComputedWalk) {
  // The passes take their walks from the tables on some of these planes and
  // compute them on others, and visit in an unrolled loop; either way they
  // must give what one visit at a time along walk_order's walk gives, and
  // so must the passes that tell each bit's cell.
  std::vector<int> origins;  // the cell of each bit of the plain passes
  const auto plain_pass = [this, &origins](scan::cell_buffer& plane, std::int32_t target,
                                           std::int32_t stride) {
    scan::walk order;
    scan::walk_order(plane, stride, order);
    std::string out;
    for (const std::uint16_t p : order) {
      if (plane[p] != 0) {
        origins.push_back(p);
        out += plane[p] == target ? '1' : '0';
        if (plane[p] == target) {
          plane[p] = 0;
        }
      }
    }
    return out;
  };
  struct plane_case {
    const char* name;
    std::vector<int> sentinels;
  };
  const plane_case cases[] = {
      {"no 0xFF", {}},
      {"0xFF in cell 0", {0}},
      {"0xFF in cell 1", {1}},
      {"0xFF in cell 999", {999}},
      {"0xFF here and there", {0, 3, 97, 500, 998}},
  };
  for (const plane_case& c : cases) {
    scan::cell_buffer colors = cells;
    scan::cell_buffer characters = cells;
    for (int i = 0; i < CELL_COUNT; ++i) {
      // Every colour, empty cells, values no pass takes; the marker code
      // and other characters.
      colors[i] = static_cast<std::uint8_t>(i % 13 == 0 ? 200 + i % 50 : (i * 7 + i / 40) % 18);
      characters[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : 90 + i % 11);
    }
    for (const int p : c.sentinels) {
      colors[p] = characters[p] = SENTINEL_BYTE;
    }
    std::string expected;
    origins.clear();
    std::vector<std::size_t> pass_starts(1);
    scan::cell_buffer plain = colors;
    for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
      pass_starts.push_back(expected.size());
      expected += plain_pass(plain, scan::color_order[k], scan::strides[k]);
    }
    const scan::cell_buffer colors_left = plain;
    plain = characters;
    pass_starts.push_back(expected.size());
    expected += plain_pass(plain, scan::MARKER_CODE, scan::strides[0]);
    pass_starts.push_back(expected.size());

    cells = colors;
    std::string got = color_passes();
    EXPECT_EQ(cells, colors_left) << c.name;
    cells = characters;
    scan::run_character_pass(cells, bits);
    got.append(bits.bits.data() + got.size(), bits.size - got.size());
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_EQ(cells, plain) << c.name;

    static scan::bit_origins told;
    told.cell.fill(0xFFFF);
    cells = colors;
    bits.size = 0;
    scan::run_color_passes(cells, bits, told);
    cells = characters;
    scan::run_character_pass(cells, bits, told);
    EXPECT_EQ(std::string(bits.bits.data(), bits.size), expected) << c.name;
    EXPECT_EQ(std::vector<int>(told.cell.begin(), told.cell.begin() + bits.size), origins)
        << c.name;
    EXPECT_EQ(std::vector<std::size_t>(told.pass_start.begin() + 1, told.pass_start.end()),
              std::vector<std::size_t>(pass_starts.begin() + 1, pass_starts.end()))
        << c.name;

    // Any target a cell can hold; strides that no pass has are walked by
    // walk_order on every plane.
    const std::pair<std::int32_t, std::int32_t> single_passes[] = {
        {9, 2}, {17, 39}, {200, 1012}, {230, 974}};
    for (const auto& [target, stride] : single_passes) {
      plain = colors;
      cells = colors;
      EXPECT_EQ(pass(target, stride), plain_pass(plain, target, stride))
          << c.name << ", target " << target << ", stride " << stride;
      EXPECT_EQ(cells, plain) << c.name << ", target " << target << ", stride " << stride;
    }
  }
}

TEST_F(ScanPlane, CharacterPassMarksTheMarkerCode) {
  cells[0] = scan::MARKER_CODE;
  cells[39] = 'A';
  cells[78] = scan::MARKER_CODE;
  bits.size = 0;
  scan::run_character_pass(cells, bits);  // stride 974: 0, ..., 78, 39
  EXPECT_EQ(std::string(bits.bits.data(), bits.size), "110");
  EXPECT_EQ(cells[78], 0);
  EXPECT_EQ(cells[39], 'A');
}

TEST(LoadPlane, KeepsTheCellsBehindAShortPlane) {
  scan::cell_buffer cells;
  cells.fill(7);
  const std::array<std::uint8_t, 1200> plane{};
  scan::load_plane(cells, plane.data(), 300);
  EXPECT_EQ(cells[299], 0);
  EXPECT_EQ(cells[300], 7);
  scan::load_plane(cells, plane.data(), plane.size());
  EXPECT_EQ(cells[CELL_COUNT - 1], 0);
  EXPECT_EQ(cells[CELL_COUNT], 7);  // never past the plane
}

}  // namespace

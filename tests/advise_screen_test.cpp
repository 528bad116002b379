// The advisor's what-ifs against coding the changed planes again, the
// charges, and the lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "advice.h"
#include "test_folder.h"

namespace {

using scan::CELL_COUNT;
using testing_support::read_file;

struct planes {
  std::array<std::uint8_t, CELL_COUNT> colors{};
  std::vector<std::uint8_t> screen;
};

planes fixture_planes(const std::string& name) {
  const auto folder = testing_support::fixture_folder(name);
  const std::string colors = read_file(folder / "colors.bin");
  const std::string screen = read_file(folder / "screen.bin");
  planes p;
  std::copy_n(colors.begin(), std::min<std::size_t>(colors.size(), CELL_COUNT), p.colors.begin());
  p.screen.assign(screen.begin(),
                  screen.begin() + std::min<std::size_t>(screen.size(), CELL_COUNT));
  return p;
}

class WhatIfs : public ::testing::Test {
 protected:
  std::size_t encoded_size(const std::array<std::uint8_t, CELL_COUNT>& colors,
                           const std::vector<std::uint8_t>& screen) {
    pipeline::encode_screen(colors, screen, encoded);
    return encoded.rle3_size;
  }

  static advice::advice_base base;
  static advice::what_if_scratch scratch;
  static pipeline::encoded_screen encoded;
  static advice::screen_advice advice;
};
advice::advice_base WhatIfs::base;
advice::what_if_scratch WhatIfs::scratch;
pipeline::encoded_screen WhatIfs::encoded;
advice::screen_advice WhatIfs::advice;

// Cells in the order of pass k's table walk.
const scan::walk& walk_of_pass(int k) { return *scan::table_walk(scan::strides[k]); }

// Every screen the what-ifs are worked out on, each case a test of its own.
struct what_if_case {
  const char* name;
  planes (*make)();
};

void PrintTo(const what_if_case& c, std::ostream* out) { *out << c.name; }

planes sample() { return fixture_planes("sample"); }

// 0xFF in `count` cells spread over 1 to 999, and in cell 0 when asked.
planes with_sentinels(planes p, int count, bool cell_zero) {
  for (int i = 0; i < count; ++i) {
    p.colors[1 + (i * 997 + 13) % (CELL_COUNT - 1)] = scan::SENTINEL_BYTE;
  }
  if (cell_zero) p.colors[0] = scan::SENTINEL_BYTE;
  return p;
}

const what_if_case WHAT_IF_CASES[] = {
    // Long runs of '0's (the worst case: one run of 15,001), passes that
    // write nothing, runs across pass boundaries, values above 15.
    {"sample", sample},
    {"random_text", [] { return fixture_planes("random-text"); }},
    {"worst_case", [] { return fixture_planes("worst-case"); }},
    {"ten_sixes", [] { return fixture_planes("ten-sixes"); }},
    {"high_values", [] { return fixture_planes("high-values"); }},
    {"all_fives", [] { return fixture_planes("all-fives"); }},
    {"all_zero", [] { return fixture_planes("all-zero"); }},
    {"long_files", [] { return fixture_planes("long-files"); }},
    // No character bit: the stream ends in the colour passes' bits, and the
    // edits reach its last bit and its last run.
    {"empty_screen",
     [] {
       planes p = sample();
       std::fill(p.screen.begin(), p.screen.end(), 0);
       return p;
     }},
    {"empty_screen_ending_in_a_lone_one_of_pass_14",
     [] {
       planes p = sample();
       std::fill(p.screen.begin(), p.screen.end(), 0);
       p.colors[walk_of_pass(scan::COLOR_PASS_COUNT).back()] =
           static_cast<std::uint8_t>(scan::color_order[scan::COLOR_PASS_COUNT]);
       return p;
     }},
    // 0xFF moves the walks: their last visits go round again.
    {"sentinel_in_cell_0", [] { return with_sentinels(sample(), 0, true); }},
    {"two_sentinels", [] { return with_sentinels(sample(), 2, false); }},
    {"twenty_sentinels_and_cell_0", [] { return with_sentinels(sample(), 20, true); }},
    {"two_hundred_sentinels", [] { return with_sentinels(sample(), 200, false); }},
    {"sentinel_in_the_last_cell_of_each_walk",
     [] {
       planes p = sample();
       for (const int k : {1, 2, 3, 7}) p.colors[walk_of_pass(k).back()] = scan::SENTINEL_BYTE;
       return p;
     }},
    {"sentinels_fixture", [] { return fixture_planes("sentinels"); }},
    {"sentinel_at_zero_fixture", [] { return fixture_planes("sentinel-at-zero"); }},
    // The degenerate walks: one or two stops visited a thousand times.
    {"all_sentinels_but_cell_0", [] { return fixture_planes("only-cell-zero"); }},
    {"all_sentinels_but_two_cells",
     [] {
       planes p = fixture_planes("only-cell-zero");
       p.colors[0] = 6;
       p.colors[517] = 9;
       return p;
     }},
    {"all_sentinels", [] { return fixture_planes("all-sentinel"); }},
    // Behind a short screen.bin the character plane holds what the colour
    // passes left.
    {"short_screen_fixture", [] { return fixture_planes("short-screen"); }},
    {"screen_of_600_bytes",
     [] {
       planes p = sample();
       p.screen.resize(600);
       return p;
     }},
    {"screen_of_600_bytes_with_sentinels",
     [] {
       planes p = with_sentinels(sample(), 20, false);
       p.screen.resize(600);
       p.screen[7] = p.screen[300] = scan::SENTINEL_BYTE;
       p.colors[650] = 95;  // the marker code left for the character pass
       return p;
     }},
    // 0xFF in the first cells behind a short screen.bin, whose character
    // pass then steps over them too.
    {"sentinels_just_behind_a_short_screen",
     [] {
       planes p = sample();
       p.screen.resize(600);
       p.colors[600] = p.colors[601] = scan::SENTINEL_BYTE;
       return p;
     }},
    {"empty_screen_bin",
     [] {
       planes p = with_sentinels(sample(), 3, true);
       p.screen.clear();
       return p;
     }},
    {"short_colors_fixture", [] { return fixture_planes("short-colors"); }},
    {"empty_files", [] { return fixture_planes("empty-files"); }},
};

class EveryWhatIf : public ::testing::TestWithParam<what_if_case> {
 protected:
  std::size_t encoded_size(const std::array<std::uint8_t, CELL_COUNT>& colors,
                           const std::vector<std::uint8_t>& screen) {
    pipeline::encode_screen(colors, screen, encoded);
    return encoded.rle3_size;
  }

  static advice::advice_base base;
  static advice::what_if_scratch scratch;
  static pipeline::encoded_screen encoded;
};
advice::advice_base EveryWhatIf::base;
advice::what_if_scratch EveryWhatIf::scratch;
pipeline::encoded_screen EveryWhatIf::encoded;

// Every cell to every colour 0 to 15 and to 0xFF, and every colour value a
// cell holds to each of 0 to 15 and to 0xFF, worked out from the base
// encoding, each the size of the changed planes' encoding.
TEST_P(EveryWhatIf, IsTheSizeOfItsEncoding) {
  const planes p = GetParam().make();
  advice::prepare_advice(p.colors, p.screen, advice::advice_method::incremental, base);
  ASSERT_EQ(base.method, advice::advice_method::incremental);
  ASSERT_EQ(base.rle3_bits, encoded_size(p.colors, p.screen));
  std::vector<int> targets;
  for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) targets.push_back(to);
  targets.push_back(scan::SENTINEL_BYTE);
  int failures = 0;
  for (std::size_t cell = 0; cell < CELL_COUNT && failures < 5; ++cell) {
    std::array<std::size_t, advice::ADVICE_COLOR_COUNT> all_at_once;
    advice::sizes_with_cell(base, scratch, cell, all_at_once);
    for (const int to : targets) {
      auto changed = p.colors;
      changed[cell] = static_cast<std::uint8_t>(to);
      const std::size_t expected = encoded_size(changed, p.screen);
      const std::size_t got =
          advice::size_with_cell(base, scratch, cell, static_cast<std::uint8_t>(to));
      const std::size_t got_at_once = to < advice::ADVICE_COLOR_COUNT ? all_at_once[to] : got;
      if (got != expected || got_at_once != expected) {
        ADD_FAILURE() << "cell " << cell << " from " << int(p.colors[cell]) << " to " << to << ": "
                      << got << " bits alone, " << got_at_once << " with the others, encoded "
                      << expected;
        ++failures;
      }
    }
  }
  for (int from = 0; from < 256; ++from) {
    if (std::find(p.colors.begin(), p.colors.end(), from) == p.colors.end()) continue;
    for (const int to : targets) {
      auto changed = p.colors;
      std::replace(changed.begin(), changed.end(), static_cast<std::uint8_t>(from),
                   static_cast<std::uint8_t>(to));
      EXPECT_EQ(advice::size_with_recoloring(base, scratch, static_cast<std::uint8_t>(from),
                                             static_cast<std::uint8_t>(to)),
                encoded_size(changed, p.screen))
          << from << " to " << to;
    }
  }
}

// Every swap of two colours 0 to 15 that cells hold, and every recolouring
// of the cells of a mask alone (the cells under an even character, as a
// blank code might pick them), each the size of its encoding.
TEST_P(EveryWhatIf, EverySwapAndMaskedRecoloringIsTheSizeOfItsEncoding) {
  const planes p = GetParam().make();
  advice::prepare_advice(p.colors, p.screen, advice::advice_method::incremental, base);
  auto held = [&](int v) {
    return std::find(p.colors.begin(), p.colors.end(), v) != p.colors.end();
  };
  std::array<std::uint8_t, 256> identity;
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<std::uint8_t>(v);
  for (int a = 0; a < advice::ADVICE_COLOR_COUNT; ++a) {
    for (int b = a + 1; b < advice::ADVICE_COLOR_COUNT; ++b) {
      if (!held(a) || !held(b)) continue;
      auto map = identity;
      map[a] = static_cast<std::uint8_t>(b);
      map[b] = static_cast<std::uint8_t>(a);
      auto changed = p.colors;
      for (std::uint8_t& c : changed) c = map[c];
      EXPECT_EQ(advice::size_with_map(base, scratch, map), encoded_size(changed, p.screen))
          << a << " and " << b;
    }
  }
  std::array<bool, CELL_COUNT> mask{};
  for (std::size_t c = 0; c < p.screen.size(); ++c) mask[c] = p.screen[c] % 2 == 0;
  for (int from = 0; from < 256; ++from) {
    if (!held(from)) continue;
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      auto map = identity;
      map[from] = static_cast<std::uint8_t>(to);
      auto changed = p.colors;
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        if (mask[c]) changed[c] = map[changed[c]];
      }
      EXPECT_EQ(advice::size_with_map(base, scratch, map, &mask), encoded_size(changed, p.screen))
          << "the masked cells of " << from << " to " << to;
    }
  }
}

// A few cells changed together, as the optimizer's pairs and runs change
// them: neighbours along a row and along a pass's walk, and cells far
// apart, to colours 0 to 15, to 0xFF and to values above 15, each the size
// of its encoding.
TEST_P(EveryWhatIf, CellsChangedTogetherAreTheSizeOfTheirEncoding) {
  const planes p = GetParam().make();
  advice::prepare_advice(p.colors, p.screen, advice::advice_method::incremental, base);
  std::uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) % 1000; };
  const scan::walk& walk = walk_of_pass(3);
  int failures = 0;
  for (int trial = 0; trial < 300 && failures < 5; ++trial) {
    std::vector<advice::cell_setting> cells;
    const std::size_t count = 2 + trial % 7;
    const std::size_t at = next();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t cell = trial % 3 == 0   ? (at + i) % CELL_COUNT
                               : trial % 3 == 1 ? walk[(at + i) % walk.size()]
                                                : (at + 137 * i) % CELL_COUNT;
      const std::size_t value = trial % 11 == 0   ? scan::SENTINEL_BYTE
                                : trial % 13 == 0 ? 16 + next() % 200
                                : trial % 2 == 0  ? trial % 16
                                                  : next() % 16;
      cells.push_back({static_cast<std::uint16_t>(cell), static_cast<std::uint8_t>(value)});
    }
    auto changed = p.colors;
    for (const auto& c : cells) changed[c.cell] = c.to;
    const std::size_t expected = encoded_size(changed, p.screen);
    const std::size_t got = advice::size_with_cells(base, scratch, cells);
    if (got != expected) {
      ADD_FAILURE() << "trial " << trial << " from cell " << cells[0].cell << ": " << got
                    << " bits, encoded " << expected;
      ++failures;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryWhatIf, ::testing::ValuesIn(WHAT_IF_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The same figures when the advisor codes each what-if again, and the
// same lists.
TEST_F(WhatIfs, CodingAgainGivesTheSameFigures) {
  const planes p = with_sentinels(fixture_planes("random-text"), 5, false);
  std::vector<std::size_t> sizes;
  for (const auto method : {advice::advice_method::incremental, advice::advice_method::reencode}) {
    advice::prepare_advice(p.colors, p.screen, method, base);
    EXPECT_EQ(base.method, method);
    std::size_t i = 0;
    for (const std::size_t cell : {0, 1, 499, 500, 999}) {
      for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
        const std::size_t got =
            advice::size_with_cell(base, scratch, cell, static_cast<std::uint8_t>(to));
        if (method == advice::advice_method::reencode) {
          EXPECT_EQ(got, sizes[i++]) << "cell " << cell << " to " << to;
        } else {
          sizes.push_back(got);
        }
      }
    }
    for (int from = 0; from < 256; ++from) {
      for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
        const std::size_t got = advice::size_with_recoloring(
            base, scratch, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to));
        if (method == advice::advice_method::reencode) {
          EXPECT_EQ(got, sizes[i++]) << from << " to " << to;
        } else {
          sizes.push_back(got);
        }
      }
    }
  }
  std::vector<std::string> texts;
  std::vector<char> text(advice::advice_capacity(10));
  for (const auto method : {advice::advice_method::incremental, advice::advice_method::reencode}) {
    advice::advice_request request;
    request.method = method;
    advice::advise_screen(advice::files_of(p.colors, p.screen), request, base, scratch, advice);
    texts.emplace_back(text.data(), advice::format_advice_text(advice, text));
  }
  EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(WhatIfs, ChargesAddUpToTheSize) {
  for (const testing_support::fixture& fixture : testing_support::all_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const planes p = fixture_planes(fixture.name);
    advice::prepare_advice(p.colors, p.screen, advice::advice_method::incremental, base);
    std::array<double, CELL_COUNT> charges;
    advice::charge_cells(base, charges);
    double sum = 0;
    for (const double charge : charges) sum += charge;
    // An empty stream's one code, "1", has no bit to be charged to.
    const double expected = base.bit_count == 0 ? 0.0 : static_cast<double>(base.rle3_bits);
    EXPECT_NEAR(sum, expected, 1e-6);
  }
}

// 0 and seven '1's: the code 1 of the leading '0' goes to the first bit,
// the seven characters of 0001000 to the seven '1's.
TEST_F(WhatIfs, ChargesShareEachCodeAmongTheBitsOfItsRun) {
  std::array<std::uint8_t, CELL_COUNT> colors{};
  std::fill_n(colors.begin(), 7, 6);
  colors[100] = 5;  // 0 in each colour pass: a run of its own in each
  const std::vector<std::uint8_t> screen(CELL_COUNT, 0);
  advice::prepare_advice(colors, screen, advice::advice_method::incremental, base);
  std::array<double, CELL_COUNT> charges;
  advice::charge_cells(base, charges);
  // Pass 1: 1111111 0, then passes 2 to 14 a 0 each: with the leading '0'
  // runs of 1, 7 and 14, coded 1, 0001000 and (count 13) 0001101.
  EXPECT_EQ(base.rle3_bits, 1u + 7 + 7);
  EXPECT_DOUBLE_EQ(charges[0], 1.0 + 7.0 / 7);
  EXPECT_DOUBLE_EQ(charges[6], 1.0);
  EXPECT_DOUBLE_EQ(charges[100], 7.0);  // all 14 bits of the last run
  EXPECT_DOUBLE_EQ(charges[7], 0.0);
}

TEST(RoundCharge, RoundsHalvesUp) {
  EXPECT_EQ(advice::round_charge(0.0), 0);
  EXPECT_EQ(advice::round_charge(0.4999), 0);
  EXPECT_EQ(advice::round_charge(0.5), 1);
  EXPECT_EQ(advice::round_charge(9.0 / 15 + 7.0 / 10 + 3.0 / 15), 2);  // 1.5 less a hair
  EXPECT_EQ(advice::round_charge(2.5), 3);
  EXPECT_EQ(advice::round_charge(2.49), 2);
}

// The lists: only what saves, best first, ties in order, at most `top`,
// every figure the size of its encoding.
TEST_F(WhatIfs, ListsTheBestFirstWithTiesInOrder) {
  const planes p = fixture_planes("random-text");
  const std::span<const std::uint8_t> colors(p.colors);
  for (const std::size_t top : {0, 3, 10000}) {
    advice::advice_request request;
    request.top = top;
    advice::advise_screen(advice::files_of(colors, p.screen), request, base, scratch, advice);
    EXPECT_EQ(advice.recoloring_count, std::min(top, advice.saving_recolorings));
    EXPECT_EQ(advice.cell_change_count, std::min(top, advice.saving_cell_changes));
    for (std::size_t i = 0; i < advice.recoloring_count; ++i) {
      const advice::recoloring& r = advice.recolorings[i];
      EXPECT_GE(r.saves, 1);
      EXPECT_EQ(r.saves, std::int64_t(advice.rle3_bits) - std::int64_t(r.rle3_bits));
      EXPECT_EQ(r.cells, std::size_t(std::count(p.colors.begin(), p.colors.end(), r.from)));
      if (i > 0) {
        const advice::recoloring& q = advice.recolorings[i - 1];
        EXPECT_TRUE(q.saves > r.saves ||
                    (q.saves == r.saves && (q.from < r.from || (q.from == r.from && q.to < r.to))));
      }
    }
    for (std::size_t i = 1; i < advice.cell_change_count; ++i) {
      const advice::cell_change& q = advice.cell_changes[i - 1];
      const advice::cell_change& r = advice.cell_changes[i];
      EXPECT_TRUE(q.saves > r.saves ||
                  (q.saves == r.saves && (q.cell < r.cell || (q.cell == r.cell && q.to < r.to))));
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(advice.cell_change_count, 50); ++i) {
      const advice::cell_change& c = advice.cell_changes[i];
      auto changed = p.colors;
      EXPECT_EQ(c.from, changed[c.cell]);
      changed[c.cell] = c.to;
      EXPECT_EQ(c.rle3_bits, encoded_size(changed, p.screen));
    }
  }
  // A --try swap, all at once: the advice is on the swapped screen.
  const advice::color_change swap[] = {{1, 2}, {2, 1}};
  advice::advice_request request;
  request.tried = swap;
  advice::advise_screen(advice::files_of(colors, p.screen), request, base, scratch, advice);
  auto swapped = p.colors;
  for (std::uint8_t& c : swapped) c = c == 1 ? 2 : c == 2 ? 1 : c;
  EXPECT_EQ(advice.rle3_bits, encoded_size(swapped, p.screen));
  EXPECT_EQ(advice.rle3_bits_before, encoded_size(p.colors, p.screen));
}

// The text cost map: '.' for a cell that yields no bit, else its charge
// rounded halves up, '+' from 10 on.
TEST_F(WhatIfs, CostMapRoundsHalvesUpAndMarksTenOrMore) {
  const std::vector<std::uint8_t> empty(CELL_COUNT, 0);
  advice::advise_screen(advice::files_of(empty, empty), {}, base, scratch, advice);
  const struct {
    bool has_bits;
    double charge;
  } cells[] = {{false, 0.0}, {true, 0.25}, {true, 0.5},  {true, 1.49},
               {true, 9.49}, {true, 9.5},  {true, 10.0}, {true, 23.7}};
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    advice.has_bits[i] = cells[i].has_bits;
    advice.charges[i] = cells[i].charge;
  }
  std::vector<char> text(advice::advice_capacity(10));
  const std::string out(text.data(), advice::format_advice_text(advice, text));
  const std::size_t heading = out.find("\ncost map:");
  ASSERT_NE(heading, std::string::npos) << out;
  const std::size_t first_row = out.find('\n', heading + 1) + 1;
  EXPECT_EQ(out.substr(first_row, 41), ".0119+++" + std::string(32, '.') + "\n");
}

// The longest advice there can be, --try full, every figure at its widest
// and the lists holding `top` entries each, fits whole in
// advice_capacity(top), in every form.
TEST_F(WhatIfs, TheLongestAdviceFitsItsCapacity) {
  const std::vector<std::uint8_t> empty(CELL_COUNT, 0);
  advice::advise_screen(advice::files_of(empty, empty), {}, base, scratch, advice);
  const std::size_t widest = pipeline::RLE3_CAPACITY;  // 22,502 bits
  advice.rle3_bits = advice.rle3_bits_before = widest;
  advice.note_count = advice::MAX_NOTES;
  for (auto& note : advice.notes) {
    note.fill('x');
    note.back() = '\0';
  }
  advice.tried_count = advice::MAX_TRIED;
  advice.tried.fill({255, 255});
  advice.tried_cell_count = advice::MAX_TRIED_CELLS;
  advice.tried_cells.fill({CELL_COUNT - 1, 255});
  advice.blank_given = advice.keep_look = true;
  advice.blank.fill(true);
  advice.saving_recolorings = advice::MAX_RECOLORINGS;
  advice.recolorings.fill({255, 15, CELL_COUNT, widest, std::int64_t(widest), false});
  advice.saving_blank_recolorings = advice::MAX_RECOLORINGS;
  advice.blank_recolorings.fill({255, 15, CELL_COUNT, widest, std::int64_t(widest), true});
  advice.saving_swaps = advice::MAX_SWAPS;
  advice.swaps.fill({14, 15, widest, std::int64_t(widest), false});
  advice.saving_cell_changes = advice::MAX_CELL_CHANGES;
  advice.cell_changes.fill({CELL_COUNT - 1, 255, 15, widest, std::int64_t(widest), false});
  advice.best_saves.fill(std::int64_t(widest));
  advice.best_to.fill(0);
  advice.colors.fill(255);
  advice.plan_asked = advice.plan_count = advice::MAX_PLAN_STEPS;
  advice.plan.fill({advice::step_kind::blank_recoloring, 255, 15, CELL_COUNT - 1, CELL_COUNT,
                    widest, std::int64_t(widest), true});
  advice.rle3_bits_before_plan = widest;
  advice.plan_try.fill('9');
  advice.plan_try_size = advice::PLAN_TRY_SIZE;
  advice.charges.fill(1.0 / 15001);  // 6.666222251849877e-05
  advice.has_bits.fill(true);
  for (auto& row : advice.pass_map) row.fill('e');
  const struct {
    const char* form;
    std::size_t (*format)(const advice::screen_advice&, std::span<char>);
    std::string end;
  } forms[] = {
      {"text", advice::format_advice_text, std::string(40, '0') + "\n"},
      {"json", advice::format_advice_json, "\"\n  ]\n}\n"},
      {"svg",
       [](const advice::screen_advice& a, std::span<char> out) {
         return advice::format_advice_svg(a, out);
       },
       "</svg>\n"},
  };
  for (const std::size_t top : {std::size_t{0}, std::size_t{10}, advice::MAX_CELL_CHANGES}) {
    advice.recoloring_count = advice.blank_recoloring_count =
        std::min(top, advice::MAX_RECOLORINGS);
    advice.swap_count = std::min(top, advice::MAX_SWAPS);
    advice.cell_change_count = top;
    std::vector<char> buffer(advice::advice_capacity(top));
    for (const auto& f : forms) {
      SCOPED_TRACE(std::string(f.form) + ", --top " + std::to_string(top));
      const std::size_t size = f.format(advice, buffer);
      ASSERT_LT(size, buffer.size());
      EXPECT_TRUE(std::string_view(buffer.data(), size).ends_with(f.end));
    }
  }
}

}  // namespace

// --plan and --optimize: each step the best single change of the screen
// the steps before left, by brute force; the plan's --try argument; the
// optimizer's local optimum; and whether each listed change keeps the look.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "advice.h"

namespace {

using scan::CELL_COUNT;

// A text page: letters here and there, spaces (32) elsewhere, and colours
// in bands that do not follow the text.
struct text_page {
  std::array<std::uint8_t, CELL_COUNT> colors{};
  std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(CELL_COUNT, 32);
  std::array<bool, CELL_COUNT> blank{};
  explicit text_page(bool random_colors = false) {
    // A fixed seed gives the same page on each run. The unsigned product wraps modulo 2^32, and
    // the top four bits (random >> 28) give a colour from 0 to 15. In bands, cell 41 gets (1 + 2)
    // % 16 = 3.
    std::uint32_t random = 12345;
    for (std::size_t c = 0; c < CELL_COUNT; ++c) {
      random = random * 1664525u + 1013904223u;
      colors[c] = static_cast<std::uint8_t>(random_colors ? random >> 28 : (c / 40 + c % 3) % 16);
      if (c % 7 == 0 || c % 11 == 3) screen[c] = 'A';
      // Read after the letter is placed. Letters fall on cells 0, 3, 7, 14, 21, 25 and so on, and
      // the cells between them are blank.
      blank[c] = screen[c] == 32;
    }
  }
};

// A menu: a box in colour 14 on an empty ground, five entries in it, the
// third in colour 7 and the rest in 1, the spaces between their words in
// colour 6. A single blank cell changed saves nothing here that two
// changed together do not beat.
text_page menu() {
  text_page page;
  page.colors.fill(0);
  std::fill(page.screen.begin(), page.screen.end(), 32);
  for (std::size_t row = 4; row <= 20; ++row) {
    for (std::size_t column = 8; column <= 31; ++column) {
      const bool across = row == 4 || row == 20;
      if (!across && column != 8 && column != 31) continue;
      page.screen[row * 40 + column] = across ? 0x40 : 0x5D;
      page.colors[row * 40 + column] = 14;
    }
  }
  const char* entries[] = {"new game", "load game", "options", "credits", "quit"};
  for (std::size_t i = 0; i < 5; ++i) {
    for (std::size_t j = 0; entries[i][j] != 0; ++j) {
      const std::size_t cell = (7 + 3 * i) * 40 + 12 + j;
      page.screen[cell] = static_cast<std::uint8_t>(entries[i][j]);
      page.colors[cell] = entries[i][j] == ' ' ? 6 : i == 2 ? 7 : 1;
    }
  }
  for (std::size_t c = 0; c < CELL_COUNT; ++c) page.blank[c] = page.screen[c] == 32;
  return page;
}

// gtest makes a new fixture object, and so a fresh page, for each test, while the static members
// outlive it. What one test leaves in `advised` is still there in the next, so a test must call
// advise_screen before it reads it.
class Plan : public ::testing::Test {
 protected:
  // Codes `colors` with the characters of page.screen, so the page has to be the one that was
  // advised on. Each call overwrites `encoded`; callers keep the returned size alone.
  std::size_t encoded_size(const std::array<std::uint8_t, CELL_COUNT>& colors) {
    pipeline::encode_screen(colors, page.screen, encoded);
    return encoded.rle3_size;
  }

  // Code 32 is also what text_page marks in `blank`. If the two differed, the advice and the brute
  // force would disagree on which cells may change unseen.
  advice::advice_request blank_request() {
    advice::advice_request request;
    request.blank_given = true;
    request.blank_codes[32] = true;
    return request;
  }

  // Returns void because ASSERT_TRUE inside it needs a function without a result. A failed ASSERT
  // leaves this function but not the loop that calls it.
  void check_optimum();

  text_page page;
  static advice::advice_base base;
  static advice::what_if_scratch scratch;
  static advice::screen_advice advised;
  static pipeline::encoded_screen encoded;
};
advice::advice_base Plan::base;
advice::what_if_scratch Plan::scratch;
advice::screen_advice Plan::advised;
pipeline::encoded_screen Plan::encoded;

// The best single change of `colors` by coding every candidate again, in
// the plan's order: most saved, a recolouring before a blank recolouring
// before a cell change, then by from (or cell), then to.
template <typename Encode>
advice::plan_step brute_best(const std::array<std::uint8_t, CELL_COUNT>& colors,
                             const std::array<bool, CELL_COUNT>& blank, Encode encode) {
  const auto now = static_cast<std::int64_t>(encode(colors));
  advice::plan_step best{advice::step_kind::cell, 0, 0, 0, 0, 0, 0, false};
  std::size_t best_key = 0;
  auto offer = [&](advice::step_kind kind, std::size_t key, std::uint8_t from, std::uint8_t to,
                   std::size_t cell, const std::array<std::uint8_t, CELL_COUNT>& changed) {
    const auto size = static_cast<std::int64_t>(encode(changed));
    const std::int64_t saves = now - size;
    if (saves <= 0) return;
    const bool better =
        best.saves == 0 || saves > best.saves ||
        (saves == best.saves && (kind < best.kind || (kind == best.kind && key < best_key)));
    if (!better) return;
    std::size_t cells = 0;
    bool keeps_look = true;  // every cell it changes is blank
    for (std::size_t c = 0; c < CELL_COUNT; ++c) {
      cells += changed[c] != colors[c] ? 1 : 0;
      keeps_look = keeps_look && (changed[c] == colors[c] || blank[c]);
    }
    best = advice::plan_step{kind,  from,      to, cell, cells, static_cast<std::size_t>(size),
                             saves, keeps_look};
    best_key = key;
  };
  for (int from = 0; from < 256; ++from) {
    if (std::find(colors.begin(), colors.end(), from) == colors.end()) continue;
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      if (to == from) continue;
      auto all = colors;
      auto blanks = colors;
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        if (colors[c] != from) continue;
        all[c] = static_cast<std::uint8_t>(to);
        if (blank[c]) blanks[c] = static_cast<std::uint8_t>(to);
      }
      const auto f = static_cast<std::uint8_t>(from);
      const auto t = static_cast<std::uint8_t>(to);
      offer(advice::step_kind::recoloring, f, f, t, 0, all);
      if (blanks != colors) offer(advice::step_kind::blank_recoloring, f, f, t, 0, blanks);
    }
  }
  for (std::size_t cell = 0; cell < CELL_COUNT; ++cell) {
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      if (to == colors[cell]) continue;
      auto changed = colors;
      changed[cell] = static_cast<std::uint8_t>(to);
      offer(advice::step_kind::cell, cell, colors[cell], static_cast<std::uint8_t>(to), cell,
            changed);
    }
  }
  return best;
}

TEST_F(Plan, EachStepIsTheBestChangeOfTheScreenBefore) {
  advice::advice_request request = blank_request();
  request.plan_steps = 2;
  advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                        advised);
  ASSERT_EQ(advised.plan_count, 2u);
  EXPECT_EQ(advised.rle3_bits_before_plan, encoded_size(page.colors));
  auto colors = page.colors;
  for (std::size_t i = 0; i < advised.plan_count; ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const advice::plan_step expected =
        brute_best(colors, page.blank, [this](const auto& c) { return encoded_size(c); });
    const advice::plan_step& got = advised.plan[i];
    EXPECT_EQ(got.kind, expected.kind);
    EXPECT_EQ(got.from, expected.from);
    EXPECT_EQ(got.to, expected.to);
    EXPECT_EQ(got.cell, expected.cell);
    EXPECT_EQ(got.cells, expected.cells);
    EXPECT_EQ(got.rle3_bits, expected.rle3_bits);
    EXPECT_EQ(got.saves, expected.saves);
    EXPECT_EQ(got.keeps_look, expected.keeps_look);
    for (std::size_t c = 0; c < CELL_COUNT; ++c) {
      const bool in_step = got.kind == advice::step_kind::cell ? c == got.cell
                           : got.kind == advice::step_kind::blank_recoloring
                               ? page.blank[c] && colors[c] == got.from
                               : colors[c] == got.from;
      if (in_step) colors[c] = got.to;
    }
  }
  // The advice after is on the planned screen, of the size of its last step.
  EXPECT_EQ(advised.colors, colors);
  EXPECT_EQ(advised.rle3_bits, advised.plan[advised.plan_count - 1].rle3_bits);
  // A plan that keeps the look says so of every step.
  request.keep_look = true;
  advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                        advised);
  ASSERT_GT(advised.plan_count, 0u);
  for (std::size_t i = 0; i < advised.plan_count; ++i) {
    EXPECT_TRUE(advised.plan[i].keeps_look) << "step " << i + 1;
  }
}

// A page of letters and spaces at random, its colours 1 to 5 in bands of
// five rows.
text_page banded_letters() {
  text_page page;
  std::uint32_t random = 1;
  for (std::size_t c = 0; c < CELL_COUNT; ++c) {
    random = random * 1664525u + 1013904223u;
    page.colors[c] = static_cast<std::uint8_t>(1 + c / 200);
    page.screen[c] = (random >> 24) >= 118 ? static_cast<std::uint8_t>(65 + (random >> 16) % 26)
                                           : std::uint8_t{32};
    page.blank[c] = page.screen[c] == 32;
  }
  return page;
}

// A plan never undoes a step: no cell is set back to what it held before
// the step that last changed it (a blank recolouring's cells too), and no
// colour is recoloured back, unless that saves more than the step did. On
// these pages a plan that keeps the look would otherwise set back cells
// that its blank recolourings emptied.
TEST_F(Plan, NeverUndoesAStepThatSavedMore) {
  for (const bool random_colors : {false, true}) {
    SCOPED_TRACE(random_colors ? "random colours" : "letters on bands");
    page = random_colors ? text_page(true) : banded_letters();
    advice::advice_request request = blank_request();
    request.keep_look = true;
    request.plan_steps = 60;
    advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                          advised);
    auto colors = page.colors;
    std::array<std::uint8_t, CELL_COUNT> held_before{};
    std::array<std::int64_t, CELL_COUNT> saved_by{};
    saved_by.fill(-1);
    std::size_t cell_steps = 0;
    for (std::size_t i = 0; i < advised.plan_count; ++i) {
      const advice::plan_step& step = advised.plan[i];
      for (std::size_t j = 0; j < i; ++j) {
        const advice::plan_step& earlier = advised.plan[j];
        if (step.kind != advice::step_kind::cell && earlier.kind == step.kind &&
            earlier.from == step.to && earlier.to == step.from) {
          EXPECT_GT(step.saves, earlier.saves) << "step " << i + 1 << " recolours back";
        }
      }
      auto changed = colors;
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        const bool in_step = step.kind == advice::step_kind::cell ? c == step.cell
                             : step.kind == advice::step_kind::blank_recoloring
                                 ? page.blank[c] && colors[c] == step.from
                                 : colors[c] == step.from;
        if (!in_step) continue;
        if (saved_by[c] >= 0 && held_before[c] == step.to) {
          EXPECT_GT(step.saves, saved_by[c]) << "step " << i + 1 << " sets cell " << c << " back";
        }
        changed[c] = step.to;
      }
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        if (changed[c] == colors[c]) continue;
        held_before[c] = colors[c];
        saved_by[c] = step.saves;
      }
      colors = changed;
      cell_steps += step.kind == advice::step_kind::cell ? 1 : 0;
    }
    EXPECT_GT(cell_steps, 0u);
    EXPECT_EQ(advised.colors, colors);
  }
}

// The plan as text: its steps numbered, with the look column under
// --blank only, "ended after" where it stops early, one step in the
// singular, and a plan that finds nothing.
TEST_F(Plan, SaysItsStepsInText) {
  std::array<std::uint8_t, CELL_COUNT> colors{};
  colors[3] = 7;
  colors[100] = 2;
  colors[500] = 5;
  colors[600] = 9;
  std::vector<std::uint8_t> screen(CELL_COUNT, 32);
  screen[3] = 'A';
  auto text_of = [&](const advice::advice_request& request) {
    advice::advise_screen(advice::files_of(colors, screen), request, base, scratch, advised);
    std::string text(advice::advice_capacity(10), '\0');
    text.resize(advice::format_advice_text(advised, {text.data(), text.size()}));
    return text;
  };
  advice::advice_request request = blank_request();
  request.plan_steps = 5;
  request.top = 0;
  EXPECT_TRUE(text_of(request).starts_with(
      "plan of 5 steps from 43 bits, ended after 3 where no change saves more:\n"
      " step  change                    cells  rle3_bits  saves  look\n"
      "    1  colour 7 to 0                 1         29     14    no\n"
      "    2  colour 2 to 0                 1         25      4   yes\n"
      "    3  colour 9 to 0                 1         19      6   yes\n"
      "the plan as --try: 2=0,7=0,9=0\n"
      "rle3 after the plan: 19 bits, 3 bytes packed eight bits to a byte\n"))
      << text_of(request);
  request.blank_given = false;
  request.plan_steps = 1;
  EXPECT_TRUE(
      text_of(request).starts_with("plan of 1 step from 43 bits:\n"
                                   " step  change                    cells  rle3_bits  saves\n"
                                   "    1  colour 7 to 0                 1         29     14\n"
                                   "the plan as --try: 7=0\n"))
      << text_of(request);
  colors.fill(0);
  EXPECT_TRUE(
      text_of(request).starts_with("plan of 1 step from 19 bits: no change saves a bit\n"
                                   "rle3 after the plan: 19 bits"))
      << text_of(request);
}

// A recolouring step changes every cell of its colour, the first and the
// last too, and a blank recolouring every blank one: the planned plane is
// the one its last step was weighed on.
TEST_F(Plan, ARecoloringStepReachesEveryCellOfItsColour) {
  for (const bool blank_only : {false, true}) {
    SCOPED_TRACE(blank_only ? "blank recolouring" : "recolouring");
    std::array<std::uint8_t, CELL_COUNT> colors{};
    std::vector<std::uint8_t> screen(CELL_COUNT, 32);
    for (const std::size_t cell : {0, 3, 500, 999}) colors[cell] = 7;
    if (blank_only) screen[500] = 'A';  // 7 shows there: only a blank recolouring keeps it
    advice::advice_request request = blank_request();
    request.keep_look = blank_only;
    request.plan_steps = 1;
    advice::advise_screen(advice::files_of(colors, screen), request, base, scratch, advised);
    ASSERT_EQ(advised.plan_count, 1u);
    const advice::plan_step& step = advised.plan[0];
    EXPECT_EQ(step.kind,
              blank_only ? advice::step_kind::blank_recoloring : advice::step_kind::recoloring);
    EXPECT_EQ(step.from, 7);
    EXPECT_EQ(step.cells, blank_only ? 3u : 4u);
    for (const std::size_t cell : {0, 3, 999}) EXPECT_EQ(advised.colors[cell], step.to) << cell;
    EXPECT_EQ(advised.colors[500], blank_only ? 7 : step.to);
    pipeline::encode_screen(advised.colors, screen, encoded);
    EXPECT_EQ(encoded.rle3_size, step.rle3_bits);
  }
}

// Of a recolouring and a blank recolouring that change the same cells, the
// plan takes the recolouring.
TEST_F(Plan, TakesARecoloringBeforeAnEqualBlankRecoloring) {
  // All characters are blank, so turning 6 into 0 changes cells 100 to 109 in either form and
  // saves the same; the tie rule alone decides. page.blank still describes the old page here, and
  // this test does not read it.
  std::fill(page.colors.begin(), page.colors.end(), 0);
  std::fill_n(page.colors.begin() + 100, 10, 6);
  std::fill(page.screen.begin(), page.screen.end(), 32);
  advice::advice_request request = blank_request();
  request.plan_steps = 1;
  advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                        advised);
  ASSERT_EQ(advised.plan_count, 1u);
  EXPECT_EQ(advised.plan[0].kind, advice::step_kind::recoloring);
  EXPECT_EQ(advised.plan[0].from, 6);
  EXPECT_EQ(advised.plan[0].to, 0);
  EXPECT_EQ(advised.plan[0].cells, 10u);
}

// The plan's --try argument makes the planned plane at once, after a
// --try of its own: the recolourings as whole-colour maps, the rest cell by
// cell.
TEST_F(Plan, ItsTryArgumentMakesThePlannedPlane) {
  for (const bool keep_look : {true, false}) {
    SCOPED_TRACE(keep_look ? "keeping the look" : "any change");
    advice::advice_request request = blank_request();
    const advice::color_change first[] = {{3, 4}};
    request.tried = first;
    request.plan_steps = 3;
    request.keep_look = keep_look;
    advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                          advised);
    ASSERT_GT(advised.plan_count, 0u);
    const std::string plan_try(advised.plan_try.data(), advised.plan_try_size);
    auto colors = page.colors;
    std::array<std::uint8_t, 256> map;
    for (int v = 0; v < 256; ++v) map[v] = static_cast<std::uint8_t>(v);
    std::vector<std::pair<int, int>> cells;
    std::size_t at = 0;
    while (at < plan_try.size()) {
      const std::size_t end = std::min(plan_try.find(',', at), plan_try.size());
      const std::string item = plan_try.substr(at, end - at);
      const std::size_t equals = item.find('=');
      if (item[0] == '@') {
        cells.emplace_back(std::stoi(item.substr(1, equals - 1)),
                           std::stoi(item.substr(equals + 1)));
      } else {
        map[std::stoi(item.substr(0, equals))] =
            static_cast<std::uint8_t>(std::stoi(item.substr(equals + 1)));
      }
      at = end + 1;
    }
    for (std::uint8_t& c : colors) c = map[c];
    for (const auto& [cell, to] : cells) colors[cell] = static_cast<std::uint8_t>(to);
    EXPECT_EQ(colors, advised.colors) << plan_try;
    std::size_t cells_of_other_steps = 0;
    for (std::size_t i = 0; i < advised.plan_count; ++i) {
      if (advised.plan[i].kind != advice::step_kind::recoloring) {
        cells_of_other_steps += advised.plan[i].cells;
      }
    }
    EXPECT_LE(cells.size(), cells_of_other_steps) << plan_try;
    if (keep_look) {
      // Every step changes blank cells only.
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        if (!page.blank[c]) {
          EXPECT_EQ(advised.colors[c], map[page.colors[c]]) << "cell " << c;
        }
      }
    }
  }
}

// --optimize ends where no single blank cell set to any of 0 to 15 saves a
// bit, no larger than every blank cell emptied, with the look kept.
TEST_F(Plan, OptimizeReachesALocalOptimumOfTheBlankCells) {
  for (const bool random_colors : {false, true}) {
    SCOPED_TRACE(random_colors ? "random colours" : "colours in bands");
    page = text_page(random_colors);
    check_optimum();
  }
  SCOPED_TRACE("a menu");
  page = menu();
  check_optimum();
}

void Plan::check_optimum() {
  advice::advice_request request = blank_request();
  request.optimize = true;
  advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                        advised);
  ASSERT_TRUE(advised.optimized);
  const auto optimum = advised.colors;
  EXPECT_EQ(advised.rle3_bits, encoded_size(optimum));
  EXPECT_EQ(advised.rle3_bits_before_optimize, encoded_size(page.colors));
  // Every blank cell one value: the best such plane said, and no smaller
  // than the result.
  std::size_t best_one_value = SIZE_MAX;
  int best_value = -1;
  for (int v = 0; v < advice::ADVICE_COLOR_COUNT; ++v) {
    auto plane = page.colors;
    for (std::size_t c = 0; c < CELL_COUNT; ++c) {
      if (page.blank[c]) plane[c] = static_cast<std::uint8_t>(v);
    }
    const std::size_t size = encoded_size(plane);
    if (size < best_one_value) {
      best_one_value = size;
      best_value = v;
    }
  }
  EXPECT_EQ(advised.rle3_bits_one_value, best_one_value);
  EXPECT_EQ(advised.optimize_one_value, best_value);
  EXPECT_EQ(advised.optimize_start, best_one_value < advised.rle3_bits_before_optimize
                                        ? best_value
                                        : advice::ADVICE_COLOR_COUNT);
  EXPECT_LE(advised.rle3_bits, best_one_value);
  EXPECT_LE(advised.rle3_bits, advised.rle3_bits_before_optimize);
  // Both forms say the start and the best one value.
  std::string text(advice::advice_capacity(10), '\0');
  text.resize(advice::format_advice_text(advised, {text.data(), text.size()}));
  EXPECT_NE(text.find(std::string(advised.optimize_start == advice::ADVICE_COLOR_COUNT
                                      ? ", searching from the plane as it was\n"
                                      : ", searching from every blank cell one value\n") +
                      "every blank cell " + std::to_string(best_value) +
                      " (the best one value): " + std::to_string(best_one_value) + " bits\n"),
            std::string::npos)
      << text.substr(0, 300);
  std::string json(advice::advice_capacity(10), '\0');
  json.resize(advice::format_advice_json(advised, {json.data(), json.size()}));
  EXPECT_NE(
      json.find(std::string("\"start\": \"") +
                (advised.optimize_start == advice::ADVICE_COLOR_COUNT ? "as_read" : "one_value") +
                "\", \"one_value\": " + std::to_string(best_value) +
                ", \"rle3_bits_one_value\": " + std::to_string(best_one_value) + "}"),
      std::string::npos);
  std::size_t changed = 0;
  std::array<bool, 256> held{};
  for (std::size_t c = 0; c < CELL_COUNT; ++c) {
    changed += optimum[c] != page.colors[c] ? 1 : 0;
    if (!page.blank[c]) {
      EXPECT_EQ(optimum[c], page.colors[c]) << "a cell that shows its colour, " << c;
      continue;
    }
    held[optimum[c]] = true;
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      auto one = optimum;
      one[c] = static_cast<std::uint8_t>(to);
      EXPECT_GE(encoded_size(one), advised.rle3_bits) << "cell " << c << " to " << to;
    }
  }
  EXPECT_EQ(advised.optimize_cells_changed, changed);
  // No blank recolouring nor swap of two colours in the blank cells saves.
  auto with_map = [&](auto map) {
    auto plane = optimum;
    for (std::size_t c = 0; c < CELL_COUNT; ++c) {
      if (page.blank[c]) plane[c] = map(plane[c]);
    }
    return encoded_size(plane);
  };
  for (int a = 0; a < 256; ++a) {
    if (!held[a]) continue;
    for (int b = 0; b < advice::ADVICE_COLOR_COUNT; ++b) {
      if (b == a) continue;
      EXPECT_GE(with_map([&](std::uint8_t v) { return v == a ? b : v; }), advised.rle3_bits)
          << "the blank cells of " << a << " to " << b;
      if (b < a || a >= advice::ADVICE_COLOR_COUNT || !held[b]) continue;
      EXPECT_GE(with_map([&](std::uint8_t v) { return v == a   ? b
                                                      : v == b ? a
                                                               : v; }),
                advised.rle3_bits)
          << "the blank cells of " << a << " and " << b << " swapped";
    }
  }
  // No run of up to 8 blank cells, each free to take a colour alone and two
  // or more of them changing, saves given that colour: along a row, or
  // along a colour pass's walk past the cells that show and that the pass
  // does not meet.
  const std::size_t size = advised.rle3_bits;
  std::vector<std::array<bool, advice::ADVICE_COLOR_COUNT>> free(CELL_COUNT);
  for (std::size_t c = 0; c < CELL_COUNT; ++c) {
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      auto one = optimum;
      one[c] = static_cast<std::uint8_t>(to);
      free[c][to] = page.blank[c] && encoded_size(one) == size;
    }
  }
  auto check_runs = [&](const std::vector<std::size_t>& order, const char* along) {
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (!free[order[i]][to] || (i > 0 && free[order[i - 1]][to])) continue;
        auto run = optimum;
        std::size_t changes = 0;
        for (std::size_t j = i; j < order.size() && j < i + 8 && free[order[j]][to]; ++j) {
          changes += run[order[j]] != to ? 1 : 0;
          run[order[j]] = static_cast<std::uint8_t>(to);
        }
        if (changes >= 2) {
          EXPECT_GE(encoded_size(run), size)
              << "the run " << along << " from " << order[i] << " to " << to;
        }
      }
    }
  };
  for (std::size_t row = 0; row < 25; ++row) {
    std::vector<std::size_t> cells;
    for (std::size_t column = 0; column < 40; ++column) cells.push_back(row * 40 + column);
    check_runs(cells, "along a row");
  }
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    std::vector<std::size_t> cells;
    for (const std::uint16_t cell : *scan::table_walk(scan::strides[k])) {
      const int pass = scan::color_pass_of(optimum[cell]);
      const bool met = optimum[cell] != 0 && (pass == 0 || pass >= k);
      if (page.blank[cell] || met) cells.push_back(cell);
    }
    check_runs(cells, ("along pass " + std::to_string(k) + "'s walk").c_str());
  }
}

// --optimize by coding every what-if again reaches the plane and the size
// the incremental what-ifs reach.
TEST_F(Plan, OptimizeReachesTheSamePlaneByEitherMethod) {
  page = text_page(false);
  advice::advice_request request = blank_request();
  request.optimize = true;
  advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                        advised);
  const auto incremental = advised.colors;
  const std::size_t incremental_bits = advised.rle3_bits;
  request.method = advice::advice_method::reencode;
  advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                        advised);
  EXPECT_EQ(advised.colors, incremental);
  EXPECT_EQ(advised.rle3_bits, incremental_bits);
  EXPECT_EQ(advised.rle3_bits, encoded_size(advised.colors));
}

// A change keeps the look when every cell it changes is blank; with
// --keep-look the lists hold only those.
TEST_F(Plan, TellsWhichChangesKeepTheLook) {
  for (const bool keep_look : {false, true}) {
    advice::advice_request request = blank_request();
    request.top = advice::MAX_CELL_CHANGES;
    request.keep_look = keep_look;
    advice::advise_screen(advice::files_of(page.colors, page.screen), request, base, scratch,
                          advised);
    // `changes` tells whether a change touches a colour. One cell with a letter in such a colour
    // is enough to alter the look.
    auto all_blank = [&](auto changes) {
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        if (changes(page.colors[c]) && !page.blank[c]) return false;
      }
      return true;
    };
    bool some_do_not = false;
    for (std::size_t i = 0; i < advised.recoloring_count; ++i) {
      const advice::recoloring& r = advised.recolorings[i];
      EXPECT_EQ(r.keeps_look, all_blank([&](int v) { return v == r.from; })) << int(r.from);
      some_do_not = some_do_not || !r.keeps_look;
    }
    for (std::size_t i = 0; i < advised.swap_count; ++i) {
      const advice::color_swap& w = advised.swaps[i];
      // A swap moves the cells of both colours, so both must be on blank cells alone.
      EXPECT_EQ(w.keeps_look, all_blank([&](int v) { return v == w.a || v == w.b; }));
      some_do_not = some_do_not || !w.keeps_look;
    }
    for (std::size_t i = 0; i < advised.cell_change_count; ++i) {
      const advice::cell_change& c = advised.cell_changes[i];
      EXPECT_EQ(c.keeps_look, page.blank[c.cell]) << c.cell;
      some_do_not = some_do_not || !c.keeps_look;
    }
    // Checks both runs in one line: without keep_look at least one listed change must alter the
    // look, and with it none may.
    EXPECT_EQ(some_do_not, !keep_look);
    // Without this, an empty list would let the loop below pass with nothing checked.
    EXPECT_GT(advised.blank_recoloring_count, 0u);
    for (std::size_t i = 0; i < advised.blank_recoloring_count; ++i) {
      const advice::recoloring& r = advised.blank_recolorings[i];
      auto changed = page.colors;
      std::size_t cells = 0;
      for (std::size_t c = 0; c < CELL_COUNT; ++c) {
        if (page.blank[c] && changed[c] == r.from) {
          changed[c] = r.to;
          ++cells;
        }
      }
      EXPECT_EQ(r.cells, cells);
      EXPECT_EQ(r.rle3_bits, encoded_size(changed)) << int(r.from) << " to " << int(r.to);
    }
  }
}

}  // namespace

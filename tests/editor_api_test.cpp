// The screen editor's C interface, natively, on every fixture: its
// encoding is the fixture's, its advice the library's JSON, each cell's
// what-ifs what coding the changed screen gives, and --optimize's plane
// encodes to the size it reports; a bad blank list, a buffer too small and
// an --optimize without blank codes are refused.

#include "editor_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "advice.h"
#include "pipeline.h"
#include "test_folder.h"

namespace {

using testing_support::fixture;
using testing_support::read_file;

std::vector<char> text_buffer(EDITOR_TRANSFER_SIZE);

struct screen_bytes {
  std::string colors, screen;
};

screen_bytes set_screen_of(const fixture& f) {
  screen_bytes s{read_file(f.folder / "colors.bin"), read_file(f.folder / "screen.bin")};
  const auto bytes = [](const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
  };
  editor_set_screen(bytes(s.colors), s.colors.size(), s.colors.size(), bytes(s.screen),
                    s.screen.size(), s.screen.size());
  return s;
}

std::string advice_json(std::size_t top, std::size_t plan = 0, bool optimize = false) {
  const std::size_t size =
      editor_advise(top, plan, optimize ? 1 : 0, text_buffer.data(), text_buffer.size());
  return {text_buffer.data(), size};
}

// The size the encoder gives a screen whose colour plane is `colors`.
std::size_t encoded_size(const std::string& colors, const std::string& screen) {
  static pipeline::encoded_screen encoded;
  const auto span = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         std::min<std::size_t>(text.size(), 1000));
  };
  pipeline::encode_screen(span(colors), span(screen), encoded);
  return encoded.rle3_size;
}

class EditorApi : public ::testing::TestWithParam<fixture> {};

TEST_P(EditorApi, EncodesAndAdvisesAsTheLibraryDoes) {
  const screen_bytes s = set_screen_of(GetParam());
  ASSERT_EQ(editor_set_blank("", 0), 1);
  std::vector<char> out(EDITOR_MAX_RLE3);
  EXPECT_EQ(std::string(out.data(), editor_encode_rle3(out.data(), out.size())),
            read_file(GetParam().folder / "rle3"));
  EXPECT_EQ(std::string(out.data(), editor_encode_bits(out.data(), out.size())),
            read_file(GetParam().folder / "bits"));

  static advice::advice_base base;
  static advice::what_if_scratch scratch;
  static advice::screen_advice advised;
  const auto bytes = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         std::min<std::size_t>(text.size(), EDITOR_READ_SIZE));
  };
  advice::screen_files files = {bytes(s.colors), bytes(s.screen), s.colors.size(), s.screen.size()};
  advice::advice_request request;
  request.top = 7;
  advice::advise_screen(files, request, base, scratch, advised);
  std::vector<char> expected(advice::advice_capacity(7));
  expected.resize(advice::format_advice_json(advised, expected));
  EXPECT_EQ(advice_json(7), std::string(expected.begin(), expected.end()));
}

// Each cell's 16 what-ifs are the sizes of the screens with the cell
// changed, as the encoder codes them; a blank cell's all keep the look.
TEST_P(EditorApi, GivesEachCellsWhatIfsAsTheEncoderSizesThem) {
  const screen_bytes s = set_screen_of(GetParam());
  ASSERT_EQ(editor_set_blank("32", 2), 1);
  ASSERT_GT(advice_json(0).size(), 0u);
  std::uint8_t colors[EDITOR_CELLS], characters[EDITOR_CELLS], blank[EDITOR_CELLS];
  editor_loaded_planes(colors, characters, blank);
  for (const std::size_t cell : {0, 1, 452, 999}) {
    std::uint32_t sizes[EDITOR_COLORS];
    std::uint8_t keeps[EDITOR_COLORS];
    ASSERT_EQ(editor_cell_what_ifs(cell, sizes, keeps), 1);
    for (std::size_t v = 0; v < EDITOR_COLORS; ++v) {
      std::string changed(std::max<std::size_t>(s.colors.size(), cell + 1), '\0');
      changed.replace(0, s.colors.size(), s.colors);
      changed[cell] = static_cast<char>(v);
      EXPECT_EQ(sizes[v], encoded_size(changed, s.screen)) << "cell " << cell << " to " << v;
      const bool in_screen = cell < s.screen.size();
      EXPECT_EQ(keeps[v] == 1, (in_screen && s.screen[cell] == ' ') || colors[cell] == v);
    }
  }
  std::uint32_t sizes[EDITOR_COLORS];
  std::uint8_t keeps[EDITOR_COLORS];
  EXPECT_EQ(editor_cell_what_ifs(EDITOR_CELLS, sizes, keeps), 0);
}

// --optimize's plane, taken back as the screen, encodes to the size it
// reports; with no blank codes, or with a plan, it is refused.
TEST_P(EditorApi, OptimizesToAPlaneOfTheSizeItReports) {
  const screen_bytes s = set_screen_of(GetParam());
  ASSERT_EQ(editor_set_blank("", 0), 1);
  EXPECT_EQ(advice_json(0, 0, true), "");
  ASSERT_EQ(editor_set_blank("32,96-127", 9), 1);
  EXPECT_EQ(advice_json(0, 2, true), "");
  const std::string json = advice_json(0, 0, true);
  ASSERT_NE(json, "");
  std::uint8_t plane[EDITOR_CELLS];
  editor_advised_colors(plane);
  std::string optimized(reinterpret_cast<const char*>(plane), EDITOR_CELLS);
  const std::size_t bits = encoded_size(optimized, s.screen);
  EXPECT_TRUE(json.starts_with("{\n  \"rle3_bits\": " + std::to_string(bits) + ","))
      << json.substr(0, 60);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EditorApi, ::testing::ValuesIn(testing_support::all_fixtures()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// What is kept of the files: their first bytes and sizes, which the notes
// tell; a blank list that is no list leaves the codes; a buffer smaller
// than the advice may need is refused.
TEST(EditorApiInput, KeepsTheFilesSizesAndRefusesWhatCannotBe) {
  const std::string colors(1002, '\6');
  const std::string screen(10, ' ');
  editor_set_screen(reinterpret_cast<const std::uint8_t*>(colors.data()), 1002, 5000,
                    reinterpret_cast<const std::uint8_t*>(screen.data()), 10, 10);
  ASSERT_EQ(editor_set_blank("32", 2), 1);
  EXPECT_EQ(editor_set_blank("32,x", 4), 0);
  EXPECT_EQ(editor_set_blank("300", 3), 0);
  const std::string json = advice_json(0);
  EXPECT_NE(json.find("\"colors.bin holds 5000 bytes: the encoder reads the first 1000 and "
                      "ignores the other 4000\""),
            std::string::npos)
      << json.substr(0, 400);
  EXPECT_NE(json.find("\"screen.bin holds 10 bytes, not 1000"), std::string::npos);
  // The blank codes are still 32's: cells 0 to 9 blank, the rest not.
  std::uint8_t plane[EDITOR_CELLS], characters[EDITOR_CELLS], blank[EDITOR_CELLS];
  editor_loaded_planes(plane, characters, blank);
  EXPECT_EQ(blank[9], 1);
  EXPECT_EQ(blank[10], 0);
  EXPECT_EQ(characters[10], 0);  // colour 6 was taken by its pass, which left it empty
  EXPECT_EQ(editor_advise(10, 0, 0, text_buffer.data(), advice::advice_capacity(10) - 1), 0u);
  EXPECT_EQ(editor_advise(EDITOR_MAX_TOP + 1, 0, 0, text_buffer.data(), text_buffer.size()), 0u);
  char small[10];
  EXPECT_EQ(editor_encode_rle3(small, sizeof small), 0u);
  EXPECT_EQ(editor_svg(small, sizeof small), 0u);
}

}  // namespace

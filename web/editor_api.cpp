// The screen editor's interface to the library (editor_api.h): the module's
// one working set and the calls over it.

#include "editor_api.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "advice.h"
#include "pipeline.h"

namespace {

// The screen as set: the first bytes of each file and each file's size.
struct screen_input {
  std::array<std::uint8_t, EDITOR_READ_SIZE> colors{};
  std::array<std::uint8_t, EDITOR_READ_SIZE> screen{};
  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  std::size_t colors_file_size = 0;
  std::size_t screen_file_size = 0;

  advice::screen_files files() const {
    return {{colors.data(), colors_size},
            {screen.data(), screen_size},
            colors_file_size,
            screen_file_size};
  }
};

// The working set: large, and one of each, so static.
screen_input input;
bool blank_given = false;
std::array<bool, 256> blank_codes{};
advice::advice_base base;
advice::what_if_scratch scratch;
advice::screen_advice advised;
// The base holds the screen as set (no plan or --optimize since).
bool base_is_screen = false;
pipeline::encoded_screen encoded;
pipeline::loaded_planes planes;
alignas(16) std::array<std::uint8_t, EDITOR_TRANSFER_SIZE> transfer;

advice::advice_request request_of(std::size_t top, std::size_t plan_steps, bool optimize) {
  advice::advice_request request;
  request.top = top;
  request.blank_given = blank_given;
  request.blank_codes = blank_codes;
  request.plan_steps = plan_steps;
  request.optimize = optimize;
  return request;
}

// Advises on the screen as set, so that the base is its own.
void advise_on_the_screen() {
  advice::advise_screen(input.files(), request_of(0, 0, false), base, scratch, advised);
  base_is_screen = true;
}

std::size_t copy_out(std::span<const char> text, char* out, std::size_t capacity) {
  if (text.size() > capacity) {
    return 0;
  }
  std::copy(text.begin(), text.end(), out);
  return text.size();
}

// The planes as the encoder loads them from the files.
void encode_the_screen() {
  const advice::screen_files files = input.files();
  pipeline::encode_screen(files.colors.first(std::min(files.colors.size(), EDITOR_CELLS)),
                          files.screen.first(std::min(files.screen.size(), EDITOR_CELLS)), encoded);
}

}  // namespace

extern "C" {

void editor_set_screen(const uint8_t* colors, size_t colors_size, size_t colors_file_size,
                       const uint8_t* screen, size_t screen_size, size_t screen_file_size) {
  input.colors_size = std::min(colors_size, EDITOR_READ_SIZE);
  input.screen_size = std::min(screen_size, EDITOR_READ_SIZE);
  std::copy_n(colors, input.colors_size, input.colors.begin());
  std::copy_n(screen, input.screen_size, input.screen.begin());
  input.colors_file_size = std::max(colors_file_size, input.colors_size);
  input.screen_file_size = std::max(screen_file_size, input.screen_size);
  base_is_screen = false;
}

int editor_set_blank(const char* text, size_t size) {
  const std::string_view list(text, size);
  // An empty list is no blank codes; any other must be one.
  std::array<bool, 256> codes{};
  std::string_view bad;
  if (!list.empty() && !advice::parse_blank_codes(list, codes, bad)) {
    return 0;
  }
  blank_given = !list.empty();
  blank_codes = codes;
  base_is_screen = false;
  return 1;
}

size_t editor_advise(size_t top, size_t plan_steps, int optimize, char* out, size_t capacity) {
  if (top > EDITOR_MAX_TOP || plan_steps > advice::MAX_PLAN_STEPS ||
      (optimize != 0 && (!blank_given || plan_steps > 0)) ||
      capacity < advice::advice_capacity(top)) {
    return 0;
  }
  advice::advise_screen(input.files(), request_of(top, plan_steps, optimize != 0), base, scratch,
                        advised);
  base_is_screen = plan_steps == 0 && optimize == 0;
  return advice::format_advice_json(advised, {out, capacity});
}

void editor_advised_colors(uint8_t* colors) {
  std::copy(advised.colors.begin(), advised.colors.end(), colors);
}

void editor_loaded_planes(uint8_t* colors, uint8_t* characters, uint8_t* blank) {
  const advice::screen_files files = input.files();
  pipeline::load_planes(files.colors, files.screen, planes);
  std::copy(planes.colors.begin(), planes.colors.end(), colors);
  std::copy(planes.characters.begin(), planes.characters.end(), characters);
  // The blank cells depend on screen.bin alone, which a plan or --optimize
  // leaves as it is.
  for (std::size_t cell = 0; cell < EDITOR_CELLS; ++cell) {
    blank[cell] = advised.blank[cell] ? 1 : 0;
  }
}

int editor_cell_what_ifs(size_t cell, uint32_t* sizes, uint8_t* keeps_look) {
  if (cell >= EDITOR_CELLS) {
    return 0;
  }
  if (!base_is_screen) {
    advise_on_the_screen();
  }
  std::array<std::size_t, EDITOR_COLORS> found{};
  advice::sizes_with_cell(base, scratch, cell, found);
  for (std::size_t v = 0; v < EDITOR_COLORS; ++v) {
    sizes[v] = static_cast<uint32_t>(found[v]);
    keeps_look[v] = advised.blank[cell] || advised.colors[cell] == v ? 1 : 0;
  }
  return 1;
}

size_t editor_encode_bits(char* out, size_t capacity) {
  encode_the_screen();
  return copy_out(encoded.bit_bytes(), out, capacity);
}

size_t editor_encode_rle3(char* out, size_t capacity) {
  encode_the_screen();
  return copy_out(encoded.rle3_bytes(), out, capacity);
}

size_t editor_svg(char* out, size_t capacity) {
  if (capacity < advice::advice_capacity(0)) {
    return 0;
  }
  if (!base_is_screen) {
    advise_on_the_screen();
  }
  return advice::format_advice_svg(advised, {out, capacity});
}

uint8_t* editor_transfer_area(void) { return transfer.data(); }

size_t editor_transfer_size(void) { return transfer.size(); }
}

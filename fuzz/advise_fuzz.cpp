// Fuzz target: the advisor's what-ifs on random planes, each against
// encode_screen on the changed planes.
//
// The first byte chooses the planes. 0: the rest as encode_fuzz takes it
// (two bytes of split, then the colour plane and the character plane, any
// sizes and values), with 0xFF and short planes, whose walks go round
// again and whose character plane follows the colours. 1 to 3: whole
// planes without 0xFF past cell 0, made from the rest: 1 colours 0 to 15,
// 2 any value but 0xFF, 3 mostly empty; the character plane from the same
// bytes, with code 95 in some cells. Then some 70 what-ifs, cells and
// colours (0 to 15, or 0xFF) drawn from the input, must each be the size
// of their encoding, and the charges must add up to the size.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "advice.h"

namespace {

advice::advice_base base;
advice::what_if_scratch scratch;
pipeline::encoded_screen encoded;
std::array<std::uint8_t, scan::CELL_COUNT> colors;
std::array<std::uint8_t, scan::CELL_COUNT> characters;
std::array<std::uint8_t, scan::CELL_COUNT> changed;
std::array<double, scan::CELL_COUNT> charges;

void check(bool ok, const char* what, std::size_t a = 0, std::size_t b = 0) {
  if (!ok) {
    std::fprintf(stderr, "advise_fuzz: %s (%zu, %zu)\n", what, a, b);
    std::abort();
  }
}

std::size_t encoded_size(std::span<const std::uint8_t> screen) {
  pipeline::encode_screen(changed, screen, encoded);
  return encoded.rle3_size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const int mode = data[0] % 4;
  const std::uint8_t* rest = data + 1;
  const std::size_t rest_size = size - 1;
  std::span<const std::uint8_t> screen;
  if (mode == 0) {
    // As encode_fuzz splits its input; only the first CELL_COUNT bytes of
    // each plane count, the rest of a short colour plane is empty.
    const std::size_t header = rest_size < 2 ? rest_size : 2;
    const std::size_t body = rest_size - header;
    const std::size_t split = header == 2 ? (rest[0] | std::size_t{rest[1]} << 8) % (body + 1) : 0;
    pipeline::loaded_planes loaded;
    pipeline::load_planes({rest + header, split}, {}, loaded);
    colors = loaded.colors;
    screen = {rest + header + split,
              std::min<std::size_t>(body - split, static_cast<std::size_t>(scan::CELL_COUNT))};
  } else {
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const std::uint8_t v = rest_size == 0 ? 0 : rest[i % rest_size];
      colors[i] = mode == 1   ? v & 15
                  : mode == 2 ? (v == scan::SENTINEL_BYTE && i != 0 ? 5 : v)
                              : (v < 192 ? 0 : v & 15);
      const std::uint8_t w = rest_size == 0 ? 0 : rest[(rest_size - 1 - i % rest_size)];
      characters[i] = (w & 7) == 0 ? scan::MARKER_CODE : w >> 3;
    }
    screen = characters;
  }

  advice::prepare_advice(colors, screen, advice::advice_method::incremental, base);
  check(base.method == advice::advice_method::incremental, "not incremental");
  changed = colors;
  check(base.rle3_bits == encoded_size(screen), "the base size");

  advice::charge_cells(base, charges);
  double sum = 0;
  for (const double charge : charges) sum += charge;
  const double expected = base.bit_count == 0 ? 0.0 : static_cast<double>(base.rle3_bits);
  check(std::fabs(sum - expected) < 1e-6, "charges do not add up to the size", base.rle3_bits);

  // Cells and colours drawn from the input, so that the fuzzer steers them.
  std::uint32_t random = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) random = (random ^ data[i]) * 16777619u;
  auto next = [&random]() {
    random = random * 1664525u + 1013904223u;
    return random >> 8;
  };
  // A colour 0 to 15, or now and then 0xFF, which takes a cell out of the
  // walks' cycle or, for a recolouring, puts cells in.
  auto next_color = [&next]() {
    const std::uint32_t n = next() % (advice::ADVICE_COLOR_COUNT + 1);
    return static_cast<std::uint8_t>(n == advice::ADVICE_COLOR_COUNT ? scan::SENTINEL_BYTE : n);
  };
  for (int n = 0; n < 64; ++n) {
    const std::size_t cell = next() % scan::CELL_COUNT;
    const auto to = next_color();
    changed = colors;
    changed[cell] = to;
    check(advice::size_with_cell(base, scratch, cell, to) == encoded_size(screen),
          "a cell change differs from its encoding", cell, to);
  }
  for (int n = 0; n < 8; ++n) {
    const std::uint8_t from = colors[next() % scan::CELL_COUNT];
    const auto to = next_color();
    changed = colors;
    for (std::uint8_t& c : changed) c = c == from ? to : c;
    check(advice::size_with_recoloring(base, scratch, from, to) == encoded_size(screen),
          "a recolouring differs from its encoding", from, to);
  }
  return 0;
}

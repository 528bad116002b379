// Fuzz target: the whole advice on random planes, held against encoding the
// changed planes and against the model.
//
// The first byte chooses the planes. 0: the rest as encode_fuzz takes it
// (two bytes of split, then the colour plane and the character plane, any
// sizes and values), with 0xFF and short planes, whose walks go round
// again and whose character plane follows the colours. 1 to 3: whole
// planes without 0xFF past cell 0, made from the rest: 1 colours 0 to 15,
// 2 any value but 0xFF, 3 mostly empty; the character plane from the same
// bytes, with code 95 in some cells. The last byte asks for --blank (and
// --keep-look) with some character codes.
//
// Then advise_screen() gives one advice, with lists of TOP, which must
// hold: every listed change the size of its encoding and saving what it
// says, each list in its order and its totals, none better left out (for a
// few drawn cells, every target, against what size_with_cell says alone),
// each cell's best change, keeps_look, and each cell's charge the model's
// share of the codes of the runs its bits lie in. The three forms must be
// whole and agree (and the notes say the screen.bin's size and the 0xFF
// cells' count): the text names the size and its lists' rows are the
// advice's, the JSON's brackets close, its totals are the advice's and its
// charges are the SVG's data-charge, each cell's once; has_bits holds where
// a cell is charged; each cell of the SVG is white where it yields no bit
// and only there and has its tooltip; the legend has its nine swatches. A
// swap is of two colours cells hold, and keeps the look where both are
// blank wherever they are.
//
// Bit 7 of the last byte then asks for a plan of two steps, bit 6 (with
// --blank) for --optimize, on the same screen: each step the size of its
// encoding, saving what it says, keeping the look as its cells tell, the
// first the best single change; the optimizer changing only blank cells
// (from the input's own characters), to a plane of the size it says, no
// larger than the plane as read nor than every blank cell its one value,
// and with no blank cell of a few drawn that a colour would make smaller.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "advice.h"
#include "model.h"

namespace {

constexpr std::size_t TOP = 2;

advice::advice_base base;
advice::what_if_scratch scratch;
advice::screen_advice advice_out;
pipeline::encoded_screen encoded;
model::screen_output modelled;
std::array<std::uint8_t, scan::CELL_COUNT> colors;
std::array<std::uint8_t, scan::CELL_COUNT> characters;
std::array<std::uint8_t, scan::CELL_COUNT> changed;
std::array<double, scan::CELL_COUNT> charges;
std::array<char, advice::advice_capacity(TOP)> text;
std::array<char, advice::advice_capacity(TOP)> svg;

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

// Each cell's charge by the model: the code of each run shared evenly among
// its characters, the leading '0' one of the first run's, paid by the
// stream's first bit.
void model_charges() {
  charges.fill(0.0);
  const std::size_t n = modelled.bit_count;
  char code[80];
  std::size_t start = 0;  // in the stream read with its leading '0'
  auto bit_at = [&](std::size_t x) { return x == 0 ? '0' : modelled.bits[x - 1]; };
  while (start < n + 1) {
    std::size_t end = start + 1;
    while (end < n + 1 && bit_at(end) == bit_at(start)) ++end;
    const double share = static_cast<double>(model::write_gamma(end - start - 1, code)) /
                         static_cast<double>(end - start);
    for (std::size_t x = start; x < end && n != 0; ++x) {
      charges[modelled.bit_cell[x == 0 ? 0 : x - 1]] += share;
    }
    start = end;
  }
}

// The numbers after each `key` in `text`, in order, into `out`.
// The whole number after the first `key` in `text`, or SIZE_MAX.
std::size_t number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return SIZE_MAX;
  return std::strtoull(text.data() + at + key.size(), nullptr, 10);
}

// The text's lists against the advice: each heading's counts, and each row
// the entry of the list in its place.
void check_text_lists(const advice::screen_advice& out, std::string_view text) {
  auto rows_after = [&](std::string_view what, std::size_t shown, std::size_t saving) {
    char heading[96];
    if (saving == 0) {
      std::snprintf(heading, sizeof heading, "\n%.*s that save bits: none\n",
                    static_cast<int>(what.size()), what.data());
    } else {
      std::snprintf(heading, sizeof heading, "\n%.*s that save bits (the best %zu of %zu):\n",
                    static_cast<int>(what.size()), what.data(), shown, saving);
    }
    const std::size_t at = text.find(heading);
    check(at != std::string_view::npos, "a list's heading in the text", shown, saving);
    std::size_t row = text.find('\n', at + std::strlen(heading)) + 1;  // past the columns
    return saving == 0 ? std::string_view::npos : row;
  };
  auto numbers = [&](std::size_t& row, long* values, int count) {
    const char* p = text.data() + row;
    for (int i = 0; i < count; ++i) {
      char* end = nullptr;
      values[i] = std::strtol(p, &end, 10);
      p = end;
    }
    row = text.find('\n', row) + 1;
  };
  long v[7];
  std::size_t row = rows_after("recolourings", out.recoloring_count, out.saving_recolorings);
  for (std::size_t i = 0; i < out.recoloring_count; ++i) {
    numbers(row, v, 5);
    const advice::recoloring& r = out.recolorings[i];
    check(v[0] == r.from && v[1] == r.to && v[2] == static_cast<long>(r.cells) &&
              v[3] == static_cast<long>(r.rle3_bits) && v[4] == r.saves,
          "a recolouring's row", i);
  }
  if (out.blank_given) {
    row =
        rows_after("blank recolourings", out.blank_recoloring_count, out.saving_blank_recolorings);
    for (std::size_t i = 0; i < out.blank_recoloring_count; ++i) {
      numbers(row, v, 5);
      const advice::recoloring& r = out.blank_recolorings[i];
      check(v[0] == r.from && v[1] == r.to && v[3] == static_cast<long>(r.rle3_bits),
            "a blank recolouring's row", i);
    }
  }
  row = rows_after("swaps", out.swap_count, out.saving_swaps);
  for (std::size_t i = 0; i < out.swap_count; ++i) {
    numbers(row, v, 4);
    const advice::color_swap& w = out.swaps[i];
    check(v[0] == w.a && v[1] == w.b && v[2] == static_cast<long>(w.rle3_bits) && v[3] == w.saves,
          "a swap's row", i);
  }
  row = rows_after("single-cell changes", out.cell_change_count, out.saving_cell_changes);
  for (std::size_t i = 0; i < out.cell_change_count; ++i) {
    numbers(row, v, 7);
    const advice::cell_change& e = out.cell_changes[i];
    check(v[0] == static_cast<long>(e.cell) && v[3] == e.from && v[4] == e.to &&
              v[5] == static_cast<long>(e.rle3_bits) && v[6] == e.saves,
          "a cell change's row", i);
  }
}

std::size_t numbers_after(std::string_view text, std::string_view key, double* out,
                          std::size_t room) {
  std::size_t count = 0;
  for (std::size_t at = text.find(key); at != std::string_view::npos && count < room;
       at = text.find(key, at + 1)) {
    out[count++] = std::strtod(text.data() + at + key.size(), nullptr);
  }
  return count;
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

  // --blank with the codes the last byte picks, and now and then
  // --keep-look.
  const std::uint8_t flags = data[size - 1];
  advice::advice_request request;
  request.top = TOP;
  request.blank_given = (flags & 1) != 0;
  request.keep_look = request.blank_given && (flags & 6) == 6;
  for (int v = 0; v < 256; ++v) {
    request.blank_codes[v] = request.blank_given && (v ^ (flags >> 3)) % 5 == 0;
  }
  advice::advise_screen(advice::files_of(colors, screen), request, base, scratch, advice_out);
  const advice::screen_advice& out = advice_out;
  const std::size_t now = out.rle3_bits;
  changed = colors;
  check(now == encoded_size(screen) && now == base.rle3_bits, "the size now", now);

  // The notes: one for a screen.bin that is not 1000 bytes, naming its
  // size, and one for 0xFF among cells 1 to 999, with their count.
  {
    const auto sentinels =
        static_cast<std::size_t>(std::count(colors.begin() + 1, colors.end(), scan::SENTINEL_BYTE));
    const bool short_screen = screen.size() != static_cast<std::size_t>(scan::CELL_COUNT);
    check(out.note_count == (short_screen ? 1u : 0u) + (sentinels != 0 ? 1u : 0u), "the notes",
          out.note_count, sentinels);
    char expected[64];
    std::size_t note = 0;
    if (short_screen) {
      std::snprintf(expected, sizeof expected, "screen.bin holds %zu byte", screen.size());
      check(std::string_view(out.notes[note++].data()).starts_with(expected), "the size note",
            screen.size());
    }
    if (sentinels != 0) {
      std::snprintf(expected, sizeof expected, "the colour plane holds 0xFF in %zu cell",
                    sentinels);
      check(std::string_view(out.notes[note].data()).starts_with(expected), "the 0xFF note",
            sentinels);
    }
  }

  // The charges, against the model's.
  model::encode_screen(colors, screen, modelled);
  check(modelled.code_size == now, "the model's size", modelled.code_size, now);
  model_charges();
  for (std::size_t c = 0; c < charges.size(); ++c) {
    check(std::fabs(charges[c] - out.charges[c]) < 1e-9, "a cell's charge", c);
  }

  // Each list: in order, its totals, each entry the size of its encoding.
  auto keeps = [&](std::size_t cell) { return out.blank[cell]; };
  auto all_blank = [&](std::uint8_t v) {
    for (std::size_t c = 0; c < colors.size(); ++c) {
      if (colors[c] == v && !keeps(c)) return false;
    }
    return true;
  };
  auto check_totals = [&](std::size_t listed, std::size_t saving, const char* what) {
    check(listed <= TOP && listed <= saving && (listed == TOP || listed == saving), what, listed,
          saving);
  };
  check_totals(out.recoloring_count, out.saving_recolorings, "recoloring totals");
  for (std::size_t i = 0; i < out.recoloring_count; ++i) {
    const advice::recoloring& r = out.recolorings[i];
    changed = colors;
    std::replace(changed.begin(), changed.end(), r.from, r.to);
    check(r.rle3_bits == encoded_size(screen) && r.rle3_bits < now &&
              r.saves == static_cast<std::int64_t>(now - r.rle3_bits),
          "a recoloring", r.from, r.to);
    check(r.keeps_look == (request.blank_given && all_blank(r.from)), "a recoloring's look");
    check(!request.keep_look || r.keeps_look, "--keep-look lists a recoloring that shows");
    if (i > 0) {
      const advice::recoloring& p = out.recolorings[i - 1];
      check(p.saves > r.saves ||
                (p.saves == r.saves && (p.from < r.from || (p.from == r.from && p.to < r.to))),
            "the recolorings' order", i);
    }
  }
  check_totals(out.blank_recoloring_count, out.saving_blank_recolorings, "blank totals");
  for (std::size_t i = 0; i < out.blank_recoloring_count; ++i) {
    const advice::recoloring& r = out.blank_recolorings[i];
    changed = colors;
    for (std::size_t c = 0; c < changed.size(); ++c) {
      if (keeps(c) && changed[c] == r.from) changed[c] = r.to;
    }
    check(request.blank_given && r.rle3_bits == encoded_size(screen) && r.rle3_bits < now,
          "a blank recoloring", r.from, r.to);
  }
  check_totals(out.swap_count, out.saving_swaps, "swap totals");
  for (std::size_t i = 0; i < out.swap_count; ++i) {
    const advice::color_swap& w = out.swaps[i];
    changed = colors;
    for (std::uint8_t& c : changed) c = c == w.a ? w.b : c == w.b ? w.a : c;
    check(w.a < w.b && w.b < advice::ADVICE_COLOR_COUNT && w.rle3_bits == encoded_size(screen) &&
              w.rle3_bits < now,
          "a swap", w.a, w.b);
    check(std::find(colors.begin(), colors.end(), w.a) != colors.end() &&
              std::find(colors.begin(), colors.end(), w.b) != colors.end(),
          "a swap of a colour no cell holds", w.a, w.b);
    check(w.keeps_look == (request.blank_given && all_blank(w.a) && all_blank(w.b)) &&
              (!request.keep_look || w.keeps_look),
          "a swap's look", w.a, w.b);
    if (i > 0) {
      const advice::color_swap& p = out.swaps[i - 1];
      check(p.saves > w.saves || (p.saves == w.saves && (p.a < w.a || (p.a == w.a && p.b < w.b))),
            "the swaps' order", i);
    }
  }
  check_totals(out.cell_change_count, out.saving_cell_changes, "cell change totals");
  for (std::size_t i = 0; i < out.cell_change_count; ++i) {
    const advice::cell_change& e = out.cell_changes[i];
    changed = colors;
    changed[e.cell] = e.to;
    check(e.rle3_bits == encoded_size(screen) && e.rle3_bits < now && e.from == colors[e.cell],
          "a cell change", e.cell, e.to);
    check(e.keeps_look == keeps(e.cell) && (!request.keep_look || e.keeps_look),
          "a cell change's look", e.cell);
    if (i > 0) {
      const advice::cell_change& p = out.cell_changes[i - 1];
      check(p.saves > e.saves ||
                (p.saves == e.saves && (p.cell < e.cell || (p.cell == e.cell && p.to < e.to))),
            "the cell changes' order", i);
    }
  }

  // A few cells drawn from the input: every target worked out alone agrees
  // with the cell's 16 at once; none that the list leaves out beats it; the
  // cell's best change is its best; and one target against its encoding.
  std::uint32_t random = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) random = (random ^ data[i]) * 16777619u;
  auto next = [&random]() {
    random = random * 1664525u + 1013904223u;
    return random >> 8;
  };
  for (int n = 0; n < 3; ++n) {
    const std::size_t cell = next() % scan::CELL_COUNT;
    std::array<std::size_t, advice::ADVICE_COLOR_COUNT> sizes;
    advice::sizes_with_cell(base, scratch, cell, sizes);
    std::int64_t best = 0;
    for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
      const auto t = static_cast<std::uint8_t>(to);
      check(sizes[to] == advice::size_with_cell(base, scratch, cell, t), "a cell's 16 at once",
            cell, t);
      const std::int64_t saves =
          static_cast<std::int64_t>(now) - static_cast<std::int64_t>(sizes[to]);
      if (request.keep_look && !keeps(cell)) continue;
      best = std::max(best, saves);
      if (saves <= 0 || out.cell_change_count < TOP) continue;
      const advice::cell_change& worst = out.cell_changes[TOP - 1];
      const bool listed =
          std::any_of(out.cell_changes.begin(), out.cell_changes.begin() + TOP,
                      [&](const advice::cell_change& e) { return e.cell == cell && e.to == t; });
      check(
          listed || saves < worst.saves ||
              (saves == worst.saves && (cell > worst.cell || (cell == worst.cell && t > worst.to))),
          "a cell change better than the listed left out", cell, t);
    }
    check(out.best_saves[cell] == best, "a cell's best saving", cell);
    const auto to = static_cast<std::uint8_t>(next() % advice::ADVICE_COLOR_COUNT);
    changed = colors;
    changed[cell] = to;
    check(sizes[to] == encoded_size(screen), "a cell change differs from its encoding", cell, to);
  }

  // The three forms, whole.
  const std::size_t text_size = advice::format_advice_text(out, text);
  char size_text[32];
  std::snprintf(size_text, sizeof size_text, "%zu", now);
  check(text_size > 0 && text_size < text.size() &&
            std::string_view(text.data(), text_size).find(size_text) != std::string_view::npos,
        "the text names the size");
  check_text_lists(out, {text.data(), text_size});
  for (std::size_t c = 0; c < out.has_bits.size(); ++c) {
    check(out.has_bits[c] == (out.charges[c] > 0), "has_bits and the charge", c);
  }
  const std::size_t json_size = advice::format_advice_json(out, text);
  check(json_size > 0 && json_size < text.size(), "the JSON fits");
  const std::string_view json(text.data(), json_size);
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      check(--depth >= 0, "the JSON closes what it did not open", i);
    }
  }
  check(depth == 0 && !in_string, "the JSON closes all it opens");
  check(number_after(json, "\"recolorings_total\": ") == out.saving_recolorings &&
            number_after(json, "\"cell_changes_total\": ") == out.saving_cell_changes &&
            number_after(json, "\"swaps_total\": ") == out.saving_swaps &&
            (!request.blank_given ||
             number_after(json, "\"blank_recolorings_total\": ") == out.saving_blank_recolorings),
        "the JSON's totals");
  const std::size_t svg_size = advice::format_advice_svg(out, svg);
  const std::string_view picture(svg.data(), svg_size);
  check(svg_size > 0 && svg_size < svg.size() && picture.starts_with("<?xml") &&
            picture.find("\n<svg ") != std::string_view::npos && picture.ends_with("</svg>\n"),
        "the SVG is whole");
  // The JSON's charges, row by row, are the SVG's, cell by cell.
  static std::array<double, scan::CELL_COUNT + 1> from_json;
  static std::array<double, scan::CELL_COUNT + 1> from_svg;
  const std::size_t at = json.find("\"charges\": [");
  check(at != std::string_view::npos, "the JSON has charges");
  std::size_t json_charges = 0;
  const char* p = json.data() + at + std::strlen("\"charges\": [");
  while (json_charges < scan::CELL_COUNT) {
    while (*p == ' ' || *p == '\n' || *p == '[' || *p == ',' || *p == ']') ++p;
    char* end = nullptr;
    from_json[json_charges] = std::strtod(p, &end);
    if (end == p) break;
    ++json_charges;
    p = end;
  }
  check(json_charges == scan::CELL_COUNT, "the JSON's charges", json_charges);
  check(numbers_after(picture, "data-charge=\"", from_svg.data(), from_svg.size()) ==
            static_cast<std::size_t>(scan::CELL_COUNT),
        "a data-charge for each cell");
  for (std::size_t c = 0; c < static_cast<std::size_t>(scan::CELL_COUNT); ++c) {
    check(from_json[c] == from_svg[c] && from_json[c] == out.charges[c], "a charge in the forms",
          c);
  }
  // Each cell's shape: white where it yields no bit and only there, a
  // tooltip that names it; the legend's nine swatches.
  for (std::size_t c = 0, at = 0; c < static_cast<std::size_t>(scan::CELL_COUNT); ++c) {
    char key[32];
    std::snprintf(key, sizeof key, "data-cell=\"%zu\"", c);
    at = picture.find(key, at);
    check(at != std::string_view::npos, "a cell's shape", c);
    const std::size_t fill = picture.rfind("fill=\"", at);
    const bool white = picture.substr(fill + 6, 7) == "#ffffff";
    check(white == !out.has_bits[c], "a cell's fill", c);
    std::snprintf(key, sizeof key, "><title>cell %zu, ", c);
    check(picture.find(key, at) == picture.find('>', at), "a cell's tooltip", c);
  }
  for (int step = -1; step < 8; ++step) {
    char key[32];
    std::snprintf(key, sizeof key, "data-step=\"%d\"", step);
    check(picture.find(key) != std::string_view::npos, "a legend swatch", 0);
  }

  // Carried out: with bit 7 of the last byte a plan of two steps, with bit
  // 6 and --blank --optimize; the blank cells worked out from the input.
  const bool plan = (flags & 0x80) != 0;
  const bool optimize = !plan && request.blank_given && (flags & 0x40) != 0;
  if (!plan && !optimize) return 0;
  std::array<bool, scan::CELL_COUNT> blank{};
  for (std::size_t c = 0; c < screen.size(); ++c) blank[c] = request.blank_codes[screen[c]];
  std::int64_t best_single = 0;
  if (out.recoloring_count != 0) best_single = std::max(best_single, out.recolorings[0].saves);
  if (out.blank_recoloring_count != 0) {
    best_single = std::max(best_single, out.blank_recolorings[0].saves);
  }
  if (out.cell_change_count != 0) best_single = std::max(best_single, out.cell_changes[0].saves);
  advice::advice_request carried = request;
  carried.plan_steps = plan ? 2 : 0;
  carried.optimize = optimize;
  advice::advise_screen(advice::files_of(colors, screen), carried, base, scratch, advice_out);
  changed = colors;
  if (plan) {
    check(out.rle3_bits_before_plan == now, "the size before the plan");
    check(out.plan_count != 0 || best_single == 0, "a plan with no step where one saves");
    std::size_t before = now;
    for (std::size_t i = 0; i < out.plan_count; ++i) {
      const advice::plan_step& step = out.plan[i];
      bool all_blank_changed = true;
      std::size_t cells = 0;
      const auto plane = changed;
      for (std::size_t c = 0; c < changed.size(); ++c) {
        const bool in_step = step.kind == advice::step_kind::cell ? c == step.cell
                             : step.kind == advice::step_kind::blank_recoloring
                                 ? blank[c] && plane[c] == step.from
                                 : plane[c] == step.from;
        if (!in_step) continue;
        changed[c] = step.to;
        ++cells;
        all_blank_changed = all_blank_changed && blank[c];
      }
      check(cells == step.cells, "a step's cells", cells, step.cells);
      check(step.rle3_bits == encoded_size(screen), "a step's size", i);
      check(step.saves > 0 && static_cast<std::int64_t>(before - step.rle3_bits) == step.saves,
            "what a step saves", i);
      check(!request.blank_given || step.keeps_look == all_blank_changed, "a step's look", i);
      check(!request.keep_look || step.keeps_look, "--keep-look plans a change that shows", i);
      if (i == 0) check(step.saves >= best_single, "the first step is the best", i);
      before = step.rle3_bits;
    }
    check(out.colors == changed && out.rle3_bits == before, "the planned plane");
  } else {
    check(out.rle3_bits_before_optimize == now, "the size before --optimize");
    for (std::size_t c = 0; c < changed.size(); ++c) {
      check(blank[c] || out.colors[c] == colors[c], "--optimize changed a cell that shows", c);
    }
    changed = out.colors;
    check(out.rle3_bits == encoded_size(screen) && out.rle3_bits <= now &&
              out.rle3_bits <= out.rle3_bits_one_value,
          "--optimize's size", out.rle3_bits);
    changed = colors;
    for (std::size_t c = 0; c < changed.size(); ++c) {
      if (blank[c]) changed[c] = out.optimize_one_value;
    }
    check(encoded_size(screen) == out.rle3_bits_one_value, "the one-value size");
    // A local optimum: a few blank cells, each set to every colour.
    std::size_t tried = 0;
    for (std::size_t c = flags % 7; c < changed.size() && tried < 4; c += 97) {
      if (!blank[c]) continue;
      ++tried;
      for (int to = 0; to < advice::ADVICE_COLOR_COUNT; ++to) {
        changed = out.colors;
        changed[c] = static_cast<std::uint8_t>(to);
        check(encoded_size(screen) >= out.rle3_bits, "a blank cell that still saves", c,
              static_cast<std::size_t>(to));
      }
    }
  }
  return 0;
}

// The model's encoder and decoder (model.h). Its tables, made at compile
// time by its own code, are held against the values that the format lists,
// so that the model cannot drift from the format unnoticed either.

#include "model.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace model {
namespace {

// Doubles as a plane value: a cell loaded with 0xFF is stepped over just like the positions past
// the last cell.
constexpr std::uint8_t SENTINEL = 0xFF;
constexpr std::int32_t MARKER = 95;
constexpr std::int32_t FALLBACK = 39;

struct scan_tables {
  std::array<std::int32_t, 16> order;
  std::array<std::int32_t, 16> strides;
};

// Strides are reduced first, so 1014 becomes 1, and 1013 becomes 0, which would never leave its
// position and is replaced by 39. The swaps must run in ascending i, as later ones move what
// earlier ones placed: target 9 goes from place 2 to 5 at i = 2, then to 3 at i = 5. A 0 in swaps
// means no swap.
constexpr scan_tables prepare_scan_tables() {
  scan_tables t = {{0, 6, 9, 8, 11, 1, 12, 15, 2, 13, 4, 3, 10, 14, 5, 7},
                   {974, 1, 39, 974, 1014, 1013, 974, 487, 513, 1013, 713, 437, 577, 974, 466, 1}};
  constexpr std::array<std::uint8_t, 16> swaps = {0, 0, 5, 0, 8, 3, 8, 9, 8, 0, 0, 0, 0, 0, 0, 14};
  for (int i = 0; i < 16; ++i) {
    t.strides[i] = t.strides[i] % MODULUS;
    if (t.strides[i] == 0) {
      t.strides[i] = FALLBACK;
    }
    if (swaps[i] != 0) {
      std::swap(t.order[i], t.order[swaps[i]]);
    }
  }
  return t;
}

constexpr scan_tables TABLES = prepare_scan_tables();
// Passes 1 to 14 read places 1 to 14, which hold each value from 1 to 15 but 5. Colour cells
// holding 5 or anything above 15 are therefore taken by no pass.
static_assert(TABLES.order ==
              std::array<std::int32_t, 16>{0, 6, 1, 9, 2, 8, 11, 13, 12, 15, 4, 3, 10, 14, 7, 5});
static_assert(TABLES.strides == std::array<std::int32_t, 16>{974, 1, 39, 974, 1, 39, 974, 487, 513,
                                                             39, 713, 437, 577, 974, 466, 1});

// Place 25 is swapped twice, with 13 and then with 14, so the three values rotate and the map is
// not its own inverse. Place 0 keeps 0, so an index of 1 or more never maps to 0, which has no
// gamma code.
constexpr std::array<std::uint8_t, 256> prepare_code_map() {
  std::array<std::uint8_t, 256> map{};
  for (int i = 0; i < 256; ++i) {
    map[i] = static_cast<std::uint8_t>(i);
  }
  constexpr std::array<std::uint8_t, 16> swaps = {0, 0, 0, 0,  0, 0,  0,  8,
                                                  0, 0, 0, 17, 0, 25, 25, 18};
  for (int i = 0; i < 16; ++i) {
    if (swaps[i] != 0) {
      std::swap(map[i], map[swaps[i]]);
    }
  }
  return map;
}

constexpr std::array<std::uint8_t, 256> CODE_MAP = prepare_code_map();

// The map as the format lists it: the identity but at nine places.
constexpr bool code_map_as_listed() {
  constexpr int changed[][2] = {{7, 8},   {8, 7},   {11, 17}, {13, 25}, {14, 13},
                                {15, 18}, {17, 11}, {18, 15}, {25, 14}};
  std::array<std::uint8_t, 256> listed{};
  for (int i = 0; i < 256; ++i) {
    listed[i] = static_cast<std::uint8_t>(i);
  }
  for (const auto& c : changed) {
    listed[c[0]] = static_cast<std::uint8_t>(c[1]);
  }
  return listed == CODE_MAP;
}
static_assert(code_map_as_listed());

// Requires a permutation, or some entries would stay 0. As 0 maps to 0, entries from 1 up are at
// least 1, and the decoder can subtract 1 from them without wrapping.
constexpr std::array<std::uint16_t, 256> invert(const std::array<std::uint8_t, 256>& map) {
  std::array<std::uint16_t, 256> inverse{};
  for (int i = 0; i < 256; ++i) {
    inverse[map[i]] = static_cast<std::uint16_t>(i);
  }
  return inverse;
}

constexpr std::array<std::uint16_t, 256> INVERSE_MAP = invert(CODE_MAP);

// Positions 0 to MODULUS - 1: the walk never reaches one at or above the
// modulus, and those from CELLS on hold the sentinel.
using positions = std::array<std::uint8_t, MODULUS>;

// Writes the bits and notes where each comes from.
struct bit_writer {
  screen_output& out;
  std::size_t size;
  // Has no bounds check: a pass puts at most one bit per visit, so 15 passes of 1000 visits just
  // fill MAX_BITS.
  void put(bool one, int pass, int cell) {
    out.bits[size] = one ? '1' : '0';
    out.bit_pass[size] = static_cast<std::uint8_t>(pass);
    out.bit_cell[size] = static_cast<std::uint16_t>(cell);
    ++size;
  }
};

// One pass. The step from a position goes on while it lands on the
// sentinel; as no target is the sentinel, no pass makes or unmakes one, so
// where a step from p ends is the same all pass long and is worked out once.
void scan_pass(positions& cells, int pass, bit_writer& out) {
  const std::int32_t target = pass_target(pass);
  const std::int32_t stride = pass_stride(pass);
  // Indexed by position; -1 marks a step not yet worked out.
  std::array<std::int16_t, MODULUS> step_to;
  step_to.fill(-1);
  int p = 0;
  // The number of visits is fixed, not the cells reached. MODULUS is prime, so without 0xFF in the
  // plane each cell is visited once. With 0xFF cells the round is shorter, and the walk comes back
  // to cells already seen, which write another bit if they are still non-zero.
  for (int visit = 0; visit < CELLS; ++visit) {
    const std::uint8_t v = cells[p];
    // An empty cell costs a visit but writes no bit. Cell 0 is visited first whatever it holds, so
    // a 0xFF there still writes one '0'.
    if (v != 0) {
      out.put(v == target, pass, p);
      if (v == target) {
        // Emptying the cell keeps later visits and passes from writing a bit for it.
        cells[p] = 0;
        // The character pass runs over the same positions, and must not overwrite the record of
        // the colour passes.
        if (pass < PASSES) {
          out.out.taken_by[p] = static_cast<std::uint8_t>(pass);
        }
      }
    }
    if (step_to[p] < 0) {
      int q = p;
      int tries = 0;
      do {
        q = (q + stride) % MODULUS;
        // The step numbered MODULUS lands on p again, so a lone stop finds itself and the search
        // ends even when there is no other.
        ++tries;
      } while (cells[q] == SENTINEL && tries < MODULUS);
      // All positions hold the sentinel: no stop to go to, so the walk
      // stays where it is, on cell 0, as the product does.
      step_to[p] = static_cast<std::int16_t>(cells[q] == SENTINEL ? p : q);
    }
    p = step_to[p];
  }
}

// Cells past the plane's end keep what they held, and bytes past CELLS are dropped so that the
// sentinels behind the cells survive.
void load(positions& cells, std::span<const std::uint8_t> plane) {
  const std::size_t size = std::min<std::size_t>(plane.size(), CELLS);
  for (std::size_t i = 0; i < size; ++i) {
    cells[i] = plane[i];
  }
}

// Appends formatted text within a buffer's room.
struct appender {
  char* out;
  std::size_t room;
  std::size_t size = 0;
  template <typename... Args>
  void add(const char* format, Args... args) {
    int n = 0;
    if constexpr (sizeof...(Args) == 0) {
      n = std::snprintf(out + size, room - size, "%s", format);
    } else {
      n = std::snprintf(out + size, room - size, format, args...);
    }
    // snprintf returns the length it wanted, not what it wrote, so a cut text is clamped to the
    // place of its terminator. Requires room of at least 1.
    size = std::min(room - 1, size + static_cast<std::size_t>(n));
  }
};

// `part` of `whole` in percent to one decimal, a half rounded away from 0.
void add_share(appender& text, long long part, long long whole) {
  const long long magnitude = part < 0 ? -part : part;
  // Adding half the divisor before dividing rounds to nearest: 1 of 16 is 62.5 tenths, (2000 + 16)
  // / 32 = 63, shown as 6.3%. Requires whole above 0, which holds for a run code, as it has at
  // least one character.
  const long long tenths = (2 * magnitude * 1000 + whole) / (2 * whole);
  char share[32];
  // The sign is dropped when the share rounds to zero, so "-0.0%" is never printed.
  std::snprintf(share, sizeof share, "%s%lld.%lld%%", part < 0 && tenths != 0 ? "-" : "",
                tenths / 10, tenths % 10);
  text.add("%8s", share);
}

const char* plane_of(int pass) { return pass < PASSES ? "colors" : "screen"; }

}  // namespace

int pass_target(int pass) { return pass < PASSES ? TABLES.order[pass] : MARKER; }
int pass_stride(int pass) { return pass < PASSES ? TABLES.strides[pass] : TABLES.strides[0]; }

// Writes n zeros, then v in binary from its top bit, 2n + 1 characters in all, where n is the
// number of bits below the top one. Count 0 gives v = 1 and "1"; count 6 gives v = CODE_MAP[7] = 8
// and "0001000".
std::size_t write_gamma(std::uint64_t count, char* out) {
  const std::uint64_t v = count + 1 < 256 ? CODE_MAP[count + 1] : count + 1;
  char* const start = out;
  int n = 0;
  for (std::uint64_t probe = 2; probe <= v; probe *= 2) {
    *out++ = '0';
    ++n;
  }
  *out++ = '1';
  for (int bit = n - 1; bit >= 0; --bit) {
    *out++ = (v >> bit & 1) != 0 ? '1' : '0';
  }
  return static_cast<std::size_t>(out - start);
}

// Starting from an imagined '0', count holds how many bits repeat the one before them. "0011"
// gives count 2, "011", then count 1, "010". A stream that starts with '1' closes the imagined run
// at once, with count 0 and code "1".
std::size_t encode_runs(std::span<const char> bits, char* out) {
  char* const start = out;
  int previous = 0;
  std::uint64_t count = 0;
  for (const char c : bits) {
    const int bit = c - '0';
    if (bit == previous) {
      ++count;
    } else {
      out += write_gamma(count, out);
      count = 0;
    }
    previous = bit;
  }
  // The last run has no change of bit to close it. This also gives an empty stream its single '1'.
  out += write_gamma(count, out);
  return static_cast<std::size_t>(out - start);
}

void encode_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   screen_output& out) {
  positions cells{};
  std::fill(cells.begin() + CELLS, cells.end(), SENTINEL);
  load(cells, colors);
  std::copy_n(cells.begin(), CELLS, out.colors.begin());
  out.taken_by.fill(0);
  bit_writer bits{out, 0};
  out.pass_ends[0] = 0;
  for (int k = 1; k < PASSES; ++k) {
    scan_pass(cells, k, bits);
    out.pass_ends[k] = bits.size;
  }

  // The map must be made here, after the colour passes and before the character plane is loaded
  // over what they left. A left 5 shows as '5', and 0xFF wraps round to '/'.
  char* m = out.map.data();
  for (int r = 0; r < ROWS; ++r) {
    for (int c = 0; c < COLUMNS; ++c) {
      const std::uint8_t v = cells[r * COLUMNS + c];
      *m++ = v == 0 ? '.' : static_cast<char>((v + 48) % 256);
    }
    *m++ = '\n';
  }

  load(cells, screen);
  out.screen_size = std::min<std::size_t>(screen.size(), CELLS);
  std::copy_n(cells.begin(), CELLS, out.characters.begin());
  scan_pass(cells, PASSES, bits);
  out.pass_ends[PASSES] = bits.size;
  out.bit_count = bits.size;
  out.code_size = encode_runs({out.bits.data(), out.bit_count}, out.codes.data());
}

void mask(std::array<char, MAP_SIZE>& map) {
  for (std::size_t i = 0; i < map.size(); ++i) {
    const int byte = static_cast<unsigned char>(map[i]);
    // Row ends are told by position, not by value, since a left cell of 218 also becomes byte 10
    // and has to be masked.
    const bool row_end = (i + 1) % (COLUMNS + 1) == 0;
    if (!row_end && (byte < 0x20 || byte > 0x7E)) {
      map[i] = '?';
    }
  }
}

// On failure the counts cover the whole codes before the bad one, and none of its bits are
// written. The offset is the start of the code, except for a bad byte, where it is that byte's
// own. Empty input is a truncated code at 0.
decoded decode_runs(std::span<const char> codes, std::span<char> out) {
  decoded d;
  std::size_t i = 0;
  char value = '0';
  // Every stream holds one code at least: even no bits code to '1'.
  do {
    const std::size_t start = i;
    auto fail = [&](status s, std::size_t at) {
      d.outcome = s;
      d.offset = at;
      return d;
    };
    int zeros = 0;
    while (i < codes.size() && codes[i] == '0') {
      ++i;
      // The product holds v in 32 bits: a 32nd '0' already makes the run
      // too long for it, and for any screen.
      if (++zeros == 32) {
        return fail(status::run_too_long, start);
      }
    }
    if (i == codes.size()) {
      return fail(status::truncated_code, start);
    }
    if (codes[i] != '1') {
      return fail(status::bad_byte, i);
    }
    ++i;
    std::uint64_t v = 1;
    for (int z = 0; z < zeros; ++z, ++i) {
      if (i == codes.size()) {
        return fail(status::truncated_code, start);
      }
      if (codes[i] != '0' && codes[i] != '1') {
        return fail(status::bad_byte, i);
      }
      v = 2 * v + (codes[i] == '1' ? 1 : 0);
    }
    // "0001000" reads as v = 8, INVERSE_MAP[8] = 7 and count 6: six bits as the first run, seven
    // as a later one.
    const std::uint64_t count = v < 256 ? INVERSE_MAP[v] - 1u : v - 1;
    // The first run holds the '0' that the encoder put in front.
    const std::uint64_t length = d.code_count == 0 ? count : count + 1;
    // Tested before any bit is written; a run that exactly fills the output passes.
    if (d.bit_count + length > out.size()) {
      return fail(status::run_too_long, start);
    }
    for (std::uint64_t b = 0; b < length; ++b) {
      out[d.bit_count++] = value;
    }
    ++d.code_count;
    // Codes carry no bit value, only lengths, so the value follows from the alternation. A first
    // run of length 0 is how a stream that starts with '1' gets there.
    value = value == '0' ? '1' : '0';
  } while (i < codes.size());
  return d;
}

}  // namespace model

namespace model {

// Walks the codes while adding up the bits they stand for. In "011010" the first code covers bits
// 0 and 1, so bit 2 gives bytes 3 to 5. The reads are not checked against the end, which is why
// the codes must be known to decode.
code_bytes find_code(std::span<const char> codes, std::size_t bit) {
  code_bytes place;
  std::size_t i = 0;
  std::size_t first_bit = 0;
  bool first = true;
  while (i < codes.size()) {
    const std::size_t start = i;
    int zeros = 0;
    while (codes[i] == '0') {
      ++zeros;
      ++i;
    }
    ++i;  // v's top bit
    std::uint64_t v = 1;
    for (int z = 0; z < zeros; ++z, ++i) {
      v = 2 * v + (codes[i] == '1' ? 1 : 0);
    }
    const std::uint64_t count = v < 256 ? INVERSE_MAP[v] - 1u : v - 1;
    const std::uint64_t length = first ? count : count + 1;
    place = {start, i - 1};
    if (bit >= first_bit && bit - first_bit < length) {
      return place;
    }
    first_bit += length;
    first = false;
  }
  return place;
}

void report_screen(const screen_output& screen, report& out) {
  // Static to keep its 45001 characters off the stack; calls therefore share it and must not
  // overlap.
  static std::array<char, MAX_CODES> scratch;
  std::size_t previous = 0;
  for (int k = 1; k <= PASSES; ++k) {
    pass_figures& pass = out.passes[k - 1];
    const std::size_t begin = screen.pass_ends[k - 1];
    const std::size_t end = screen.pass_ends[k];
    pass.bits = end - begin;
    pass.ones = 0;
    for (std::size_t b = begin; b < end; ++b) {
      pass.ones += screen.bits[b] == '1' ? 1 : 0;
    }
    const std::size_t size = encode_runs({screen.bits.data(), end}, scratch.data());
    // Can be negative, as a longer run may have a shorter code: count 6 takes 7 characters, but
    // count 7 maps to v = 7 and takes 5. The differences still add up to the size of the whole
    // code, since the last prefix is the whole stream.
    pass.rle3_bits = static_cast<long long>(size) - static_cast<long long>(previous);
    previous = size;
  }
  out.bits = screen.bit_count;
  out.rle3_bits = screen.code_size;
  // A code a run, and the runs change value at every change of bit, the
  // first from the leading '0'.
  out.codes = 1;
  char last = '0';
  for (std::size_t b = 0; b < screen.bit_count; ++b) {
    out.codes += screen.bits[b] != last ? 1 : 0;
    last = screen.bits[b];
  }
  out.left = 0;
  for (int i = 0; i < CELLS; ++i) {
    const int pass = screen.taken_by[i];
    // The colour is tested first, because taken_by is 0 both for empty cells and for those left
    // over.
    out.pass_map[i] = screen.colors[i] == 0 ? '.' : pass == 0 ? '-' : "0123456789abcde"[pass];
    out.left += out.pass_map[i] == '-' ? 1 : 0;
  }
}

std::size_t format_report_text(const report& r, char* out, std::size_t room) {
  appender text{out, room};
  text.add("pass  plane   target  stride   bits   ones  rle3_bits   share\n");
  std::size_t ones = 0;
  for (int k = 1; k <= PASSES; ++k) {
    const pass_figures& pass = r.passes[k - 1];
    text.add("%4d  %-6s%8d%8d%7zu%7zu%11lld", k, plane_of(k), pass_target(k), pass_stride(k),
             pass.bits, pass.ones, pass.rle3_bits);
    add_share(text, pass.rle3_bits, static_cast<long long>(r.rle3_bits));
    text.add("\n");
    ones += pass.ones;
  }
  // The 24 columns span the two spaces, plane, target and stride of the rows above, 2 + 6 + 8 + 8,
  // so the totals line up.
  text.add("%4s%24s%7zu%7zu%11zu", "all", "", r.bits, ones, r.rle3_bits);
  add_share(text, static_cast<long long>(r.rle3_bits), static_cast<long long>(r.rle3_bits));
  text.add("\ncodes: %zu; left: %zu colour cells that no pass took\n\n", r.codes, r.left);
  text.add("pass map: the pass that took each colour cell (1-9, a-e for 10-14), . empty, - left\n");
  for (int row = 0; row < ROWS; ++row) {
    // The map has no terminator, so the precision of 40 is what stops the read at the row's end;
    // it must equal COLUMNS.
    text.add("%.40s\n", r.pass_map.data() + row * COLUMNS);
  }
  return text.size;
}

std::size_t format_report_json(const report& r, char* out, std::size_t room) {
  appender json{out, room};
  json.add("{\n  \"bits\": %zu, \"codes\": %zu, \"rle3_bits\": %zu, \"left\": %zu,\n", r.bits,
           r.codes, r.rle3_bits, r.left);
  json.add("  \"passes\": [\n");
  for (int k = 1; k <= PASSES; ++k) {
    const pass_figures& pass = r.passes[k - 1];
    // The last pass gets no comma, as JSON allows none before a closing bracket.
    json.add(
        "    {\"pass\": %d, \"plane\": \"%s\", \"target\": %d, \"stride\": %d, \"bits\": %zu, "
        "\"ones\": %zu, \"rle3_bits\": %lld}%s\n",
        k, plane_of(k), pass_target(k), pass_stride(k), pass.bits, pass.ones, pass.rle3_bits,
        k < PASSES ? "," : "");
  }
  json.add("  ],\n  \"pass_map\": [\n");
  for (int row = 0; row < ROWS; ++row) {
    json.add("    \"%.40s\"%s\n", r.pass_map.data() + row * COLUMNS, row + 1 < ROWS ? "," : "");
  }
  json.add("  ]\n}\n");
  return json.size;
}

}  // namespace model

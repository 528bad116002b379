// The what-ifs of the advisor: the base encoding and the cell of each bit,
// the runs of the stream, the bits that a change of colour inserts, deletes
// or flips, the size of "rle3" from the runs around them, and the charges.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "advice.h"

namespace advice {
namespace {

enum edit_kind : std::uint8_t { INSERT, DELETE, FLIP };

// Past the last run: further than any position.
constexpr std::uint16_t NO_POSITION = 0xFFFF;
static_assert(scan::MAX_BITS + 1 < NO_POSITION);

// The changed bits past which a what-if is coded again: an encoding costs
// about as much as working out 3,000 of them from the runs.
constexpr std::size_t REENCODE_EDITS = 3000;

// Every colour pass meets a cell of a value that no pass takes.
constexpr int UNTAKEN = scan::COLOR_PASS_COUNT + 1;

// The last colour pass that meets a cell of each value: 0 for an empty
// cell, the pass that takes its colour, or UNTAKEN.
constexpr std::array<std::uint8_t, 256> make_last_passes() {
  std::array<std::uint8_t, 256> last{};
  for (int v = 1; v < 256; ++v) {
    const int pass = scan::color_pass_of(v);
    last[v] = static_cast<std::uint8_t>(pass == 0 ? UNTAKEN : pass);
  }
  return last;
}
constexpr std::array<std::uint8_t, 256> LAST_PASS = make_last_passes();

// The size of the code of a run of each length L, gamma_code_size(L - 1),
// up to the longest run of a screen's stream: all its bits and the leading
// '0'. Looked up for every run a what-if changes.
constexpr std::size_t LONGEST_RUN = scan::MAX_BITS + 1;
constexpr std::array<std::uint8_t, LONGEST_RUN + 1> make_run_code_sizes() {
  std::array<std::uint8_t, LONGEST_RUN + 1> sizes{};
  for (std::size_t length = 1; length <= LONGEST_RUN; ++length) {
    sizes[length] =
        static_cast<std::uint8_t>(runcode::gamma_code_size(static_cast<std::uint32_t>(length - 1)));
  }
  return sizes;
}
constexpr std::array<std::uint8_t, LONGEST_RUN + 1> RUN_CODE_SIZE = make_run_code_sizes();

int code_size(std::size_t length) { return RUN_CODE_SIZE[length]; }

// Follows the passes over the planes as the encoder runs them, along the
// same walks, to tell the cell of each bit and where each pass starts.
void trace_bits(advice_base& base) {
  static scan::cell_buffer cells;
  static scan::color_walks walks;
  static scan::walk scratch;
  cells.fill(0);
  scan::fill_sentinels(cells);
  std::copy(base.colors.begin(), base.colors.end(), cells.begin());
  scan::take_color_walks(cells, walks);
  std::size_t n = 0;
  auto pass = [&](const scan::walk& order, std::int32_t target) {
    for (const std::uint16_t p : order) {
      const std::uint8_t v = cells[p];
      if (v != 0) {
        base.bit_cell[n++] = p;
        if (v == target) {
          cells[p] = 0;
        }
      }
    }
  };
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    base.pass_start[k] = n;
    pass(*walks.of_pass[k], scan::color_order[k]);
  }
  base.pass_start[scan::CHARACTER_PASS] = n;
  scan::load_plane(cells, base.screen.data(), base.screen_size);
  pass(scan::pass_walk(cells, scan::strides[0], scratch), scan::MARKER_CODE);
  base.bit_count = n;
}

// The runs of the stream read with its leading '0', and their code sizes.
void split_runs(advice_base& base) {
  const char* const bits = base.encoded.bits.bits.data();
  const std::size_t size = base.bit_count + 1;
  std::size_t run = 0;
  base.run_start[0] = 0;
  base.code_sizes_before[0] = 0;
  char value = scan::BIT_ZERO;
  auto close_run = [&](std::size_t end) {
    const auto length = static_cast<std::uint32_t>(end - base.run_start[run]);
    base.code_sizes_before[run + 1] =
        base.code_sizes_before[run] +
        static_cast<std::uint32_t>(runcode::gamma_code_size(length - 1));
  };
  for (std::size_t x = 0; x < size; ++x) {
    const char bit = x == 0 ? scan::BIT_ZERO : bits[x - 1];
    if (bit != value) {
      close_run(x);
      ++run;
      base.run_start[run] = static_cast<std::uint16_t>(x);
      value = bit;
    }
    base.run_of[x] = static_cast<std::uint16_t>(run);
  }
  close_run(size);
  // Past the end, the last run again: the run after an edit at the last
  // position, or of an insert behind it, needs no bound check.
  base.run_of[size] = base.run_of[size + 1] = static_cast<std::uint16_t>(run);
  base.run_count = run + 1;
  base.run_start[base.run_count] = static_cast<std::uint16_t>(size);
  base.run_start[base.run_count + 1] = NO_POSITION;
}

// Where each colour pass has or would put each cell's bit: its rank among
// the cells non-empty when the pass starts, from the pass's start; and the
// cells of each value in each pass's walk order.
// Requires: the walks are the table walks.
void place_bits(advice_base& base) {
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    const scan::walk& order = *scan::table_walk(scan::strides[k]);
    std::array<std::uint16_t, 256> next;
    std::copy_n(base.value_start.begin(), 256, next.begin());
    std::uint16_t rank = 0;
    for (const std::uint16_t p : order) {
      const std::uint8_t v = base.colors[p];
      base.bit_position[p][k] = static_cast<std::uint16_t>(base.pass_start[k] + rank + 1);
      rank = static_cast<std::uint16_t>(rank + (LAST_PASS[v] >= k ? 1 : 0));
      base.cells_by_value[k][next[v]++] = p;
    }
  }
}

// Codes runs as they are built from pieces, joining pieces of one value.
struct run_joiner {
  std::uint32_t value = 0;
  std::uint32_t length = 0;
  std::size_t size = 0;

  void add(std::uint32_t bit, std::uint32_t count) {
    if (bit == value) {
      length += count;
      return;
    }
    size += RUN_CODE_SIZE[length];  // 0 for no run yet
    value = bit;
    length = count;
  }
  std::size_t finish() const { return size + RUN_CODE_SIZE[length]; }
};

int run_length(const advice_base& base, std::size_t run) {
  return base.run_start[run + 1] - base.run_start[run];
}

// What one edit alone changes in the size: the run it lands in grows,
// shrinks or splits, or, when it empties or fills a run of one, its two
// neighbours join. It reads only the runs that hold its neighbours.
int lone_edit_change(const advice_base& base, const bit_edit& edit) {
  const std::size_t q = edit.position;
  if (edit.kind == INSERT) {
    const std::size_t before = base.run_of[q - 1];
    const int length = run_length(base, before);
    if ((before & 1) == edit.bit) {
      return code_size(length + 1) - code_size(length);  // joins the run before it
    }
    if (q > base.bit_count) {
      return code_size(1);  // a new last run
    }
    const std::size_t after = base.run_of[q];
    if (after != before) {  // joins the run after it, which holds its value
      const int next = run_length(base, after);
      return code_size(next + 1) - code_size(next);
    }
    const int offset = static_cast<int>(q - base.run_start[before]);
    return code_size(offset) + code_size(1) + code_size(length - offset) - code_size(length);
  }
  const std::size_t run = base.run_of[q];
  const int length = run_length(base, run);
  const bool last = run + 1 == base.run_count;
  if (length == 1) {
    // Not run 0, which holds the leading '0', never edited, before q.
    const int previous = run_length(base, run - 1);
    const int next = last ? 0 : run_length(base, run + 1);
    const int joined = previous + next + (edit.kind == FLIP ? 1 : 0);
    return code_size(joined) - code_size(previous) - code_size(1) - code_size(next);
  }
  const int shorter = code_size(length - 1) - code_size(length);
  if (edit.kind == DELETE) {
    return shorter;
  }
  const int offset = static_cast<int>(q - base.run_start[run]);
  if (offset == 0) {  // the flipped bit joins the run before
    const int previous = run_length(base, run - 1);
    return code_size(previous + 1) - code_size(previous) + shorter;
  }
  if (offset == length - 1) {  // ... or the run after, or starts the last
    const int next = last ? 0 : run_length(base, run + 1);
    return code_size(next + 1) - code_size(next) + shorter;
  }
  return code_size(offset) + code_size(1) + code_size(length - offset - 1) - code_size(length);
}

// The size of "rle3" with `edits` made to the stream. Edits are in stream
// order, an insert before any other edit at its position. An edit can
// change only the runs that hold its neighbours, so the runs from the one
// before the first edit of a group to the one after its last are coded
// again, a group being edits whose runs overlap; the runs in between
// groups keep their codes.
std::size_t size_after(const advice_base& base, std::span<const bit_edit> edits) {
  // The runs that hold the neighbours of an edit's bit.
  auto run_before = [&](const bit_edit& edit) { return base.run_of[edit.position - 1]; };
  auto run_after = [&](const bit_edit& edit) { return base.run_of[edit.position + 1]; };
  auto size = static_cast<std::int64_t>(base.rle3_bits);
  const bit_edit* edit = edits.data();
  const bit_edit* const end = edit + edits.size();
  while (edit != end) {
    const std::size_t first_run = run_before(*edit);
    std::size_t end_run = run_after(*edit);
    if (edit + 1 == end || run_before(edit[1]) > end_run) {
      size += lone_edit_change(base, *edit++);
      continue;
    }
    // The group's runs coded again, from their pieces that stay as they
    // were and the bits that the edits put in; the group grows while the
    // next edit's runs overlap its own.
    run_joiner joiner;
    std::size_t cursor = base.run_start[first_run];
    std::size_t run = first_run;  // the run that holds `cursor`
    std::size_t run_end = base.run_start[run + 1];
    auto keep_up_to = [&](std::size_t to) {
      for (; run_end <= to; run_end = base.run_start[++run + 1]) {
        joiner.add(static_cast<std::uint32_t>(run & 1),
                   static_cast<std::uint32_t>(run_end - cursor));
        cursor = run_end;
      }
      if (to > cursor) {
        joiner.add(static_cast<std::uint32_t>(run & 1), static_cast<std::uint32_t>(to - cursor));
        cursor = to;
      }
    };
    do {
      end_run = std::max<std::size_t>(end_run, run_after(*edit));
      keep_up_to(edit->position);
      if (edit->kind != DELETE) {
        joiner.add(edit->bit, 1);
      }
      if (edit->kind != INSERT) {
        // Past the bit deleted or flipped.
        if (++cursor == run_end) {
          run_end = base.run_start[++run + 1];
        }
      }
    } while (++edit != end && run_before(*edit) <= end_run);
    keep_up_to(base.run_start[end_run + 1]);
    size += static_cast<std::int64_t>(joiner.finish()) -
            static_cast<std::int64_t>(base.code_sizes_before[end_run + 1] -
                                      base.code_sizes_before[first_run]);
  }
  assert(size > 0);
  return static_cast<std::size_t>(size);
}

// What pass k does to the bit of a cell that goes from a value met last by
// pass `from` to one met last by `to`: the first pass that meets it both
// ways flips its bit, the later passes that meet it one way only insert or
// delete it.
bit_edit edit_in_pass(const advice_base& base, int k, int lowest, int from, int to,
                      std::size_t cell) {
  bit_edit edit;
  edit.position = base.bit_position[cell][k];
  edit.kind = k == lowest ? FLIP : from > to ? DELETE : INSERT;
  edit.bit = to == k ? 1 : 0;
  return edit;
}

std::size_t reencode(advice_base& base) {
  pipeline::encode_screen(base.changed, {base.screen.data(), base.screen_size}, base.encoded);
  return base.encoded.rle3_size;
}

std::size_t reencode_recoloring(advice_base& base, std::uint8_t from, std::uint8_t to) {
  base.changed = base.colors;
  std::replace(base.changed.begin(), base.changed.end(), from, to);
  return reencode(base);
}

}  // namespace

void prepare_advice(const std::array<std::uint8_t, scan::CELL_COUNT>& colors,
                    std::span<const std::uint8_t> screen, advice_method method, advice_base& base) {
  base.colors = colors;
  base.screen_size = std::min<std::size_t>(screen.size(), scan::CELL_COUNT);
  base.screen.fill(0);
  std::copy_n(screen.begin(), base.screen_size, base.screen.begin());
  pipeline::encode_screen(base.colors, {base.screen.data(), base.screen_size}, base.encoded);
  base.rle3_bits = base.encoded.rle3_size;
  trace_bits(base);
  assert(base.bit_count == base.encoded.bits.size);
  split_runs(base);
  assert(base.code_sizes_before[base.run_count] == base.rle3_bits);

  std::array<std::uint16_t, 256> counts{};
  for (const std::uint8_t v : base.colors) {
    ++counts[v];
  }
  base.value_start[0] = 0;
  for (int v = 0; v < 256; ++v) {
    base.value_start[v + 1] = static_cast<std::uint16_t>(base.value_start[v] + counts[v]);
  }
  // A 0xFF past cell 0 moves the walks, and behind a short screen.bin the
  // character plane holds what the colour passes leave.
  base.fixed =
      std::memchr(base.colors.data() + 1, scan::SENTINEL_BYTE, scan::CELL_COUNT - 1) == nullptr &&
      base.screen_size == scan::CELL_COUNT;
  base.method = base.fixed && method == advice_method::incremental ? advice_method::incremental
                                                                   : advice_method::reencode;
  if (base.method == advice_method::incremental) {
    place_bits(base);
  }
}

std::size_t size_with_cell(advice_base& base, std::size_t cell, std::uint8_t to) {
  const std::uint8_t value = base.colors[cell];
  if (value == to) {
    return base.rle3_bits;
  }
  if (base.method == advice_method::reencode) {
    base.changed = base.colors;
    base.changed[cell] = to;
    return reencode(base);
  }
  const int from_pass = LAST_PASS[value];
  const int to_pass = LAST_PASS[to];
  if (from_pass == to_pass) {
    return base.rle3_bits;
  }
  const int lowest = std::min(from_pass, to_pass);
  const int highest = std::min(std::max(from_pass, to_pass), scan::COLOR_PASS_COUNT);
  // A flip in the first pass that meets the cell both ways, if any, then
  // the bit deleted or inserted in each later one; an inserted bit is '1'
  // in the pass that takes the new colour.
  const auto& position = base.bit_position[cell];
  bit_edit* const edits = base.edits.data();
  std::size_t n = 0;
  if (lowest >= 1) {
    edits[n++] = {position[lowest], FLIP, static_cast<std::uint8_t>(to_pass == lowest ? 1 : 0)};
  }
  const std::uint8_t kind = from_pass > to_pass ? DELETE : INSERT;
  for (int k = std::max(lowest + 1, 1); k <= highest; ++k) {
    edits[n++] = {position[k], kind, 0};
  }
  if (kind == INSERT && to_pass <= scan::COLOR_PASS_COUNT) {
    edits[n - 1].bit = 1;  // the last pass meets it at to_pass and takes it
  }
  return size_after(base, {edits, n});
}

std::size_t size_with_recoloring(advice_base& base, std::uint8_t from, std::uint8_t to) {
  const std::size_t begin = base.value_start[from];
  const std::size_t end = base.value_start[from + 1];
  if (from == to || begin == end) {
    return base.rle3_bits;
  }
  if (base.method == advice_method::reencode) {
    return reencode_recoloring(base, from, to);
  }
  const int from_pass = LAST_PASS[from];
  const int to_pass = LAST_PASS[to];
  if (from_pass == to_pass) {
    return base.rle3_bits;
  }
  const int lowest = std::min(from_pass, to_pass);
  const int highest = std::min(std::max(from_pass, to_pass), scan::COLOR_PASS_COUNT);
  // Past a few thousand changed bits, coding the screen again is cheaper.
  if ((end - begin) * static_cast<std::size_t>(highest - std::max(lowest, 1) + 1) >
      REENCODE_EDITS) {
    return reencode_recoloring(base, from, to);
  }
  std::size_t n = 0;
  for (int k = std::max(lowest, 1); k <= highest; ++k) {
    // In the pass's walk order, so in stream order.
    for (std::size_t i = begin; i < end; ++i) {
      base.edits[n++] =
          edit_in_pass(base, k, lowest, from_pass, to_pass, base.cells_by_value[k][i]);
    }
  }
  return size_after(base, {base.edits.data(), n});
}

void charge_cells(const advice_base& base, std::array<double, scan::CELL_COUNT>& charges) {
  charges.fill(0.0);
  for (std::size_t run = 0; run < base.run_count; ++run) {
    const std::size_t start = base.run_start[run];
    const std::size_t end = base.run_start[run + 1];
    const double share =
        static_cast<double>(base.code_sizes_before[run + 1] - base.code_sizes_before[run]) /
        static_cast<double>(end - start);
    for (std::size_t x = start; x < end; ++x) {
      // The leading '0' is the stream's first bit's to pay for; an empty
      // stream has none.
      if (x == 0 && base.bit_count == 0) {
        continue;
      }
      charges[base.bit_cell[x == 0 ? 0 : x - 1]] += share;
    }
  }
}

std::int64_t round_charge(double charge) {
  // Shares are fractions of small whole numbers: a true half comes out of
  // a sum of them within far less than 1e-9 of it.
  return static_cast<std::int64_t>(charge + 0.5 + 1e-9);
}

}  // namespace advice

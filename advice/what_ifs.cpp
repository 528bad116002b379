// The what-ifs: the bits that a change of colour inserts, deletes or
// flips in each pass, the '0's it adds to or takes from each pass's later
// visits, and the size of "rle3" from the runs around them, or from coding
// the changed screen again where that is cheaper.

#include <algorithm>
#include <cassert>

#include "advice.h"
#include "what_if_tables.h"

namespace advice {
namespace {

// The changed bits past which a what-if is coded again: an encoding costs
// about as much as working out 3,000 of them from the runs.
constexpr std::size_t REENCODE_EDITS = 3000;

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
// shrinks or splits, or, when it empties or fills a run, its two
// neighbours join. It reads only the runs that hold its neighbours.
int lone_edit_change(const advice_base& base, const bit_edit& edit) {
  const std::size_t q = edit.position;
  const int n = edit.count;
  if (edit.kind == INSERT) {
    const std::size_t before = base.run_of[q - 1];
    const int length = run_length(base, before);
    if ((before & 1) == edit.bit) {
      return code_size(length + n) - code_size(length);  // joins the run before it
    }
    if (q > base.bit_count) {
      return code_size(n);  // a new last run
    }
    const std::size_t after = base.run_of[q];
    if (after != before) {  // joins the run after it, which holds its value
      const int next = run_length(base, after);
      return code_size(next + n) - code_size(next);
    }
    const int offset = static_cast<int>(q - base.run_start[before]);
    return code_size(offset) + code_size(n) + code_size(length - offset) - code_size(length);
  }
  const std::size_t run = base.run_of[q];
  const int length = run_length(base, run);
  const bool last = run + 1 == base.run_count;
  if (length == n) {
    // Not run 0, which holds the leading '0', never edited, before q.
    const int previous = run_length(base, run - 1);
    const int next = last ? 0 : run_length(base, run + 1);
    const int joined = previous + next + (edit.kind == FLIP ? 1 : 0);
    return code_size(joined) - code_size(previous) - code_size(length) - code_size(next);
  }
  const int shorter = code_size(length - n) - code_size(length);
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
  // The runs that hold the neighbours of an edit's bits.
  auto run_before = [&](const bit_edit& edit) { return base.run_of[edit.position - 1]; };
  auto run_after = [&](const bit_edit& edit) {
    return base.run_of[edit.position + (edit.kind == DELETE ? edit.count : 1)];
  };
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
        joiner.add(edit->bit, edit->count);
      }
      if (edit->kind != INSERT) {
        // Past the bits deleted or flipped, all within the run.
        cursor += edit->count;
        if (cursor == run_end) {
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

int passes(meeting m) { return m == PASSED ? 1 : 0; }

// The '0's of pass k's later visits once `cell`, holding `value` now, is
// put into its walk's cycle or taken out of it (a change to or from
// SENTINEL_BYTE): the later visits go round the new cycle, one more or one
// fewer of them when the cell is not cell 0, which every walk meets first.
std::size_t zeros_with_cycle_changed(const advice_base& base, int k, std::size_t cell,
                                     std::uint8_t value) {
  const auto& zeros = base.zeros_before[k];
  const std::size_t size = base.cycle_size[k];
  const std::size_t place = base.cycle_place[k][cell];
  const bool joins = value != scan::SENTINEL_BYTE;
  std::size_t visits = base.later_visit_count[k];
  if (cell != 0) {
    visits = joins ? visits - 1 : visits + 1;
  }
  const std::size_t new_size = joins ? size + 1 : size - 1;
  const auto& plane = k == scan::CHARACTER_PASS ? base.characters : base.colors;
  const int mine = passes(meeting_in(k, joins ? value : plane[cell]));
  if (new_size == 0) {
    // No stop to go to: the walk stays on cell 0.
    return visits * static_cast<std::size_t>(passes(meeting_in(k, cell == 0 ? value : plane[0])));
  }
  // The cells of the new cycle among its first t that yield '0's.
  auto zeros_among = [&](std::size_t t) -> std::size_t {
    if (t <= place) return zeros[t];
    return joins ? zeros[t - 1] + mine : zeros[t + 1] - mine;
  };
  return visits / new_size * zeros_among(new_size) + zeros_among(visits % new_size);
}

// Appends the edit of a cell's first bit at stream position `q` when the
// pass meets it as `will` instead of `was`, each with a bit or not:
// flipped, deleted or inserted ('1' where the pass takes it), or none.
bit_edit* add_first_bit(std::uint32_t q, bool bit_was, meeting was, bool bit_will, meeting will,
                        bit_edit* edits) {
  const auto one = static_cast<std::uint8_t>(will == TAKEN ? 1 : 0);
  if (bit_was && bit_will) {
    if ((was == TAKEN) != (will == TAKEN)) *edits++ = {q, FLIP, one, 1};
  } else if (bit_was) {
    *edits++ = {q, DELETE, 0, 1};
  } else if (bit_will) {
    *edits++ = {q, INSERT, one, 1};
  }
  return edits;
}

// Appends the edit that makes pass k's block of later '0's `more` longer
// (or shorter, below 0). The block ends the pass's bits, within one run of
// '0's.
bit_edit* add_later_zeros(const advice_base& base, int k, std::int64_t more, bit_edit* edits) {
  const auto pass_end = static_cast<std::uint32_t>(base.origins.pass_start[k + 1] + 1);
  if (more > 0) {
    *edits++ = {pass_end, INSERT, 0, static_cast<std::uint16_t>(more)};
  } else if (more < 0) {
    *edits++ = {static_cast<std::uint32_t>(pass_end + more), DELETE, 0,
                static_cast<std::uint16_t>(-more)};
  }
  return edits;
}

// Appends to `edits` what pass k does differently when `cell` holds `to`
// instead of `from` in the plane the pass scans: its first bit flipped,
// deleted or inserted, then the '0's of the pass's later visits made more
// or fewer. Returns the edits' new end.
bit_edit* add_pass_edits(const advice_base& base, int k, std::size_t cell, std::uint8_t from,
                         std::uint8_t to, bit_edit* edits) {
  const meeting was = meeting_in(k, from);
  const meeting will = meeting_in(k, to);
  const bool stop_was = cell == 0 || from != scan::SENTINEL_BYTE;
  const bool stop_will = cell == 0 || to != scan::SENTINEL_BYTE;
  edits = add_first_bit(base.bit_position[cell][k], stop_was && was != NOT_MET, was,
                        stop_will && will != NOT_MET, will, edits);

  std::int64_t more_zeros = 0;
  if ((from == scan::SENTINEL_BYTE) == (to == scan::SENTINEL_BYTE)) {
    more_zeros =
        static_cast<std::int64_t>(base.later_visits[k][cell]) * (passes(will) - passes(was));
  } else {
    more_zeros = static_cast<std::int64_t>(zeros_with_cycle_changed(base, k, cell, to)) -
                 static_cast<std::int64_t>(base.later_zeros[k]);
  }
  return add_later_zeros(base, k, more_zeros, edits);
}

std::size_t reencode(const advice_base& base, what_if_scratch& scratch) {
  pipeline::encode_screen(scratch.changed, {base.screen.data(), base.screen_size}, scratch.encoded);
  return scratch.encoded.rle3_size;
}

std::size_t reencode_recoloring(const advice_base& base, what_if_scratch& scratch,
                                std::uint8_t from, std::uint8_t to) {
  scratch.changed = base.colors;
  std::replace(scratch.changed.begin(), scratch.changed.end(), from, to);
  return reencode(base, scratch);
}

// The colour passes whose meeting of a cell changes with its colour, from
// the first that meets it either way to the last that meets it at all:
// [first, last], empty when first > last.
void color_passes_touched(std::uint8_t from, std::uint8_t to, int& first, int& last) {
  const int a = LAST_PASS[from];
  const int b = LAST_PASS[to];
  if (a == b) {
    first = 1;
    last = 0;
    return;
  }
  first = std::max(std::min(a, b), 1);
  last = std::min(std::max(a, b), scan::COLOR_PASS_COUNT);
}

}  // namespace

std::size_t size_with_cell(const advice_base& base, what_if_scratch& scratch, std::size_t cell,
                           std::uint8_t to) {
  const std::uint8_t value = base.colors[cell];
  if (value == to) {
    return base.rle3_bits;
  }
  if (base.method == advice_method::reencode) {
    scratch.changed = base.colors;
    scratch.changed[cell] = to;
    return reencode(base, scratch);
  }
  bit_edit* const edits = scratch.edits.data();
  bit_edit* end = edits;
  if ((value == scan::SENTINEL_BYTE) != (to == scan::SENTINEL_BYTE)) {
    // The cell joins or leaves the walks' cycle: every pass's later visits
    // may change.
    for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
      end = add_pass_edits(base, k, cell, value, to, end);
    }
  } else if (const int from_pass = LAST_PASS[value], to_pass = LAST_PASS[to];
             from_pass != to_pass) {
    // What add_pass_edits gives for these passes, spelt out for the most
    // common what-if: a flip in the first pass that meets the cell both
    // ways, if any, then the bit deleted or inserted in each later one (an
    // inserted bit is '1' in the pass that takes the new colour), each
    // pass's later visits after its bit.
    const int lowest = std::min(from_pass, to_pass);
    const int highest = std::min(std::max(from_pass, to_pass), scan::COLOR_PASS_COUNT);
    const auto& position = base.bit_position[cell];
    const bool later = base.has_later_visits;
    auto later_zeros = [&](int k) {
      end = add_later_zeros(base, k,
                            static_cast<std::int64_t>(base.later_visits[k][cell]) *
                                ((to_pass > k ? 1 : 0) - (from_pass > k ? 1 : 0)),
                            end);
    };
    if (lowest >= 1) {
      *end++ = {position[lowest], FLIP, static_cast<std::uint8_t>(to_pass == lowest ? 1 : 0), 1};
      if (later) later_zeros(lowest);
    }
    const std::uint8_t kind = from_pass > to_pass ? DELETE : INSERT;
    for (int k = std::max(lowest + 1, 1); k <= highest; ++k) {
      const auto one = static_cast<std::uint8_t>(kind == INSERT && k == to_pass ? 1 : 0);
      *end++ = {position[k], kind, one, 1};
      if (later) later_zeros(k);
    }
  }
  // Behind a short screen.bin the character plane holds what the colour
  // passes leave.
  if (cell >= base.screen_size) {
    end = add_pass_edits(base, scan::CHARACTER_PASS, cell, LEFTOVER[value], LEFTOVER[to], end);
  }
  return end == edits ? base.rle3_bits : size_after(base, {edits, end});
}

std::size_t size_with_recoloring(const advice_base& base, what_if_scratch& scratch,
                                 std::uint8_t from, std::uint8_t to) {
  const auto& starts = base.value_start[1];
  const std::size_t cells = starts[from + 1] - starts[from];
  if (from == to || cells == 0) {
    return base.rle3_bits;
  }
  if (base.method == advice_method::reencode) {
    return reencode_recoloring(base, scratch, from, to);
  }
  const auto& behind = base.value_start[scan::CHARACTER_PASS];
  const std::size_t cells_behind = behind[from + 1] - behind[from];
  int first = 0;
  int last = 0;
  if (from == scan::SENTINEL_BYTE || to == scan::SENTINEL_BYTE) {
    // Cells joining the cycle all at once leave no later visit in the
    // colour passes; other changes of the cycles are coded again.
    if (to == scan::SENTINEL_BYTE || cells_behind != 0) {
      return reencode_recoloring(base, scratch, from, to);
    }
    first = 1;
    last = scan::COLOR_PASS_COUNT;
  } else {
    color_passes_touched(from, to, first, last);
  }
  const meeting leftover_was = character_meeting(LEFTOVER[from]);
  const meeting leftover_will = character_meeting(LEFTOVER[to]);
  const bool character_pass = cells_behind != 0 && leftover_was != leftover_will;
  // Past a few thousand changed bits, coding the screen again is cheaper.
  const std::size_t passes_touched =
      static_cast<std::size_t>(std::max(last - first + 1, 0)) + (character_pass ? 1 : 0);
  if (cells * passes_touched > REENCODE_EDITS) {
    return reencode_recoloring(base, scratch, from, to);
  }

  bit_edit* const edits = scratch.edits.data();
  bit_edit* end = edits;
  auto add_pass = [&](int k, std::uint8_t was_value, std::uint8_t will_value, std::int64_t zeros) {
    const meeting was = meeting_in(k, was_value);
    const meeting will = meeting_in(k, will_value);
    const auto& start = base.value_start[k];
    // In the pass's walk order, so in stream order.
    for (std::size_t i = start[from]; i < start[from + 1]; ++i) {
      const std::uint16_t cell = base.cells_by_value[k][i];
      end = add_first_bit(base.bit_position[cell][k],
                          (cell == 0 || was_value != scan::SENTINEL_BYTE) && was != NOT_MET, was,
                          will != NOT_MET, will, end);
    }
    end = add_later_zeros(base, k, zeros, end);
  };
  for (int k = first; k <= last; ++k) {
    const std::int64_t zeros =
        from == scan::SENTINEL_BYTE
            ? -static_cast<std::int64_t>(base.later_zeros[k])  // no SENTINEL_BYTE is left
            : static_cast<std::int64_t>(base.later_by_value[k][from]) *
                  (passes(color_meeting(k, to)) - passes(color_meeting(k, from)));
    add_pass(k, from, to, zeros);
  }
  if (character_pass) {
    add_pass(scan::CHARACTER_PASS, LEFTOVER[from], LEFTOVER[to],
             static_cast<std::int64_t>(base.later_by_value[scan::CHARACTER_PASS][from]) *
                 (passes(leftover_will) - passes(leftover_was)));
  }
  return end == edits ? base.rle3_bits : size_after(base, {edits, end});
}

std::size_t size_with_map(const advice_base& base, what_if_scratch& scratch,
                          const std::array<std::uint8_t, 256>& map,
                          const std::array<bool, scan::CELL_COUNT>* mask) {
  auto changes = [&](std::size_t cell) { return mask == nullptr || (*mask)[cell]; };
  // The values that change, and the cells that change with them.
  std::array<std::uint8_t, 256> values;
  std::size_t value_count = 0;
  std::size_t cells = 0;
  bool cycle_changes = false;
  const auto& starts = base.value_start[1];
  for (int v = 0; v < 256; ++v) {
    if (map[v] == v || starts[v] == starts[v + 1]) continue;
    std::size_t n = 0;
    for (std::size_t i = starts[v]; i < starts[v + 1]; ++i) {
      n += changes(base.cells_by_value[1][i]) ? 1 : 0;
    }
    if (n == 0) continue;
    values[value_count++] = static_cast<std::uint8_t>(v);
    cells += n;
    cycle_changes = cycle_changes || v == scan::SENTINEL_BYTE || map[v] == scan::SENTINEL_BYTE;
  }
  if (value_count == 0) {
    return base.rle3_bits;
  }
  // Cells that join or leave the walks' cycle, and more changed bits than
  // an encoding costs, are coded again.
  if (base.method == advice_method::reencode || cycle_changes ||
      cells * ADVICE_PASSES > REENCODE_EDITS) {
    scratch.changed = base.colors;
    for (std::size_t c = 0; c < scratch.changed.size(); ++c) {
      if (changes(c)) scratch.changed[c] = map[scratch.changed[c]];
    }
    return reencode(base, scratch);
  }

  bit_edit* const edits = scratch.edits.data();
  bit_edit* end = edits;
  for (int k = 1; k <= ADVICE_PASSES; ++k) {
    const bool character_pass = k == scan::CHARACTER_PASS;
    const auto& start = base.value_start[k];
    // The changed values whose cells this pass meets otherwise, each a run
    // of cells in walk order; merged, they give the edits in stream order.
    struct run_of_cells {
      std::size_t next, end;
      std::uint8_t from, to;
    };
    std::array<run_of_cells, 256> runs;
    std::size_t run_count = 0;
    for (std::size_t i = 0; i < value_count; ++i) {
      const std::uint8_t v = values[i];
      const std::uint8_t from = character_pass ? LEFTOVER[v] : v;
      const std::uint8_t to = character_pass ? LEFTOVER[map[v]] : map[v];
      if (meeting_in(k, from) != meeting_in(k, to) && start[v] != start[v + 1]) {
        runs[run_count++] = {start[v], start[v + 1], from, to};
      }
    }
    if (run_count == 0) continue;
    std::int64_t more_zeros = 0;
    for (;;) {
      // The run whose next cell comes first in the walk.
      std::size_t first = run_count;
      std::uint16_t first_index = 0xFFFF;
      for (std::size_t r = 0; r < run_count; ++r) {
        if (runs[r].next == runs[r].end) continue;
        const std::uint16_t index = base.walk_index[k][base.cells_by_value[k][runs[r].next]];
        if (index < first_index) {
          first = r;
          first_index = index;
        }
      }
      if (first == run_count) break;
      run_of_cells& run = runs[first];
      const std::uint16_t cell = base.cells_by_value[k][run.next++];
      if (!changes(cell)) continue;
      const meeting was = meeting_in(k, run.from);
      const meeting will = meeting_in(k, run.to);
      end = add_first_bit(base.bit_position[cell][k], was != NOT_MET, was, will != NOT_MET, will,
                          end);
      more_zeros +=
          static_cast<std::int64_t>(base.later_visits[k][cell]) * (passes(will) - passes(was));
    }
    end = add_later_zeros(base, k, more_zeros, end);
  }
  return end == edits ? base.rle3_bits : size_after(base, {edits, end});
}

}  // namespace advice

// The what-ifs: the bits that a change of colour inserts, deletes or
// flips in each pass, the '0's it adds to or takes from each pass's later
// visits, and the size of "rle3" from the runs around them, or from coding
// again the passes the change touches (or the screen) where that is
// cheaper.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>

#include "advice.h"
#include "run_edits.h"
#include "what_if_tables.h"

namespace advice {
namespace {

// Past this many changed bits a pass, coding the passes a what-if changes
// again is cheaper than working the bits out from the runs: a pass costs
// about as much as PASS_EDITS of them.
constexpr std::size_t PASS_EDITS = 100;

// The size of "rle3" for the colour plane in scratch.changed, which holds
// SENTINEL_BYTE where the base's does and differs from it only in the
// bits of colour passes first to last (none when first > last) and, when
// `character` holds, of the character pass: those passes coded again from
// what the passes before them leave, the rest of the stream kept.
std::size_t size_with_passes_again(const advice_base& base, what_if_scratch& scratch, int first,
                                   int last, bool character) {
  scan::cell_buffer& cells = scratch.encoded.cells;
  scan::bit_stream& bits = scratch.encoded.bits;
  const auto& changed = scratch.changed;
  const char* const stream = bits.bits.data();
  auto start_of = [&](int k) { return pass_end(base, k - 1); };
  std::array<replaced_bits, 2> pieces;
  std::size_t piece_count = 0;
  scan::fill_sentinels(cells);
  bits.size = 0;
  if (first <= last) {
    // Passes 1 to first - 1 take every cell whose colour they take, and
    // leave the others as they are.
    for (std::size_t c = 0; c < changed.size(); ++c) {
      cells[c] = LAST_PASS[changed[c]] >= first ? changed[c] : 0;
    }
    for (int k = first; k <= last; ++k) {
      scan::scan_along(cells, *base.color_walks.of_pass[k], scan::color_order[k], bits);
    }
    pieces[piece_count++] = {start_of(first), start_of(last + 1), stream, stream + bits.size};
  }
  if (character) {
    const std::size_t begin = bits.size;
    for (std::size_t c = 0; c < changed.size(); ++c) {
      cells[c] = c < base.screen_size ? base.characters[c] : LEFTOVER[changed[c]];
    }
    scan::scan_along(cells, base.character_walk, scan::MARKER_CODE, bits);
    pieces[piece_count++] = {start_of(scan::CHARACTER_PASS), start_of(scan::CHARACTER_PASS + 1),
                             stream + begin, stream + bits.size};
  }
  return size_with_bits_replaced(base, {pieces.data(), piece_count});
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
  const auto end = static_cast<std::uint32_t>(pass_end(base, k));
  if (more > 0) {
    *edits++ = {end, INSERT, 0, static_cast<std::uint16_t>(more)};
  } else if (more < 0) {
    *edits++ = {static_cast<std::uint32_t>(end + more), DELETE, 0,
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

// sizes_with_cell for a cell other than cell 0 that holds SENTINEL_BYTE:
// set to any colour 0 to 15 it joins every walk's cycle. In each pass it
// gets a first bit where the colour is met ('0' in the passes before the
// one that takes it, '1' in that one) and the pass's block of later '0's
// takes the length of the cycle with the cell in, yielding a '0' at each
// visit or nothing. All of these but the '1' lengthen or shorten a run; the
// passes before the target's are alike for every target, so one tally of
// them up to each pass serves all 16.
void sizes_joining_cycle(const advice_base& base, what_if_scratch& scratch, std::size_t cell,
                         std::array<std::size_t, ADVICE_COLOR_COUNT>& sizes) {
  const auto& position = base.bit_position[cell];
  // How much longer each pass's block gets with the cell in, meeting it as
  // a colour it passes (the untaken colour, which no pass takes) or not at
  // all (0).
  auto block_change = [&](int k, std::uint8_t as) {
    return static_cast<std::int64_t>(zeros_with_cycle_changed(base, k, cell, as)) -
           static_cast<std::int64_t>(base.later_zeros[k]);
  };
  std::array<std::int64_t, scan::COLOR_PASS_COUNT + 1> unmet{};
  std::array<edit_tally, scan::COLOR_PASS_COUNT + 1> passed_up_to;
  edit_tally passed;
  for (int k = 1; k <= scan::COLOR_PASS_COUNT; ++k) {
    unmet[k] = block_change(k, 0);
    passed.lengthen<true>(base, position[k], zero_run(base, position[k]), 1);
    passed.later_zeros<true>(base, k, block_change(k, scan::UNTAKEN_COLOR));
    passed_up_to[k] = passed;
  }
  for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
    // Met by the passes before the one that takes it (every pass for the
    // untaken colour, no pass for 0), which meets it as a '1'; the passes
    // after meet nothing.
    const int to_pass = LAST_PASS[to];
    edit_tally tally = to_pass >= 1 ? passed_up_to[to_pass - 1] : edit_tally{};
    if (to_pass >= 1 && to_pass <= scan::COLOR_PASS_COUNT) {
      tally.put_bit<true>(base, {position[to_pass], INSERT, 1, 1});
    }
    for (int k = std::max(to_pass, 1); k <= scan::COLOR_PASS_COUNT; ++k) {
      tally.later_zeros<true>(base, k, unmet[k]);
    }
    if (cell >= base.screen_size) {
      // The character plane holds what the colour passes leave: 0 or the
      // untaken colour.
      const std::uint8_t left = LEFTOVER[to];
      const int k = scan::CHARACTER_PASS;
      if (character_meeting(left) == PASSED) {
        tally.lengthen<true>(base, position[k], zero_run(base, position[k]), 1);
      }
      tally.later_zeros<true>(base, k, block_change(k, left));
    }
    const std::size_t size = tally.size(base);
    sizes[to] =
        size != 0 ? size : size_with_cell(base, scratch, cell, static_cast<std::uint8_t>(to));
  }
}

// The cells a map changes: every cell, or those a mask holds.
struct cell_mask {
  const std::array<bool, scan::CELL_COUNT>* mask;
  bool operator()(std::size_t cell) const { return mask == nullptr || (*mask)[cell]; }
};

// The values a map changes in some cell, with how many cells each, and
// whether any cell joins or leaves the walks' cycle (to or from
// SENTINEL_BYTE).
struct changing_values {
  std::array<std::uint8_t, 256> values;
  std::array<std::size_t, 256> cells;
  std::size_t count = 0;
  bool cycle_changes = false;
};

changing_values values_that_change(const advice_base& base,
                                   const std::array<std::uint8_t, 256>& map, cell_mask changes) {
  changing_values out;
  const auto& starts = base.value_start[1];
  for (int v = 0; v < 256; ++v) {
    if (map[v] == v || starts[v] == starts[v + 1]) continue;
    std::size_t n = 0;
    for (std::size_t i = starts[v]; i < starts[v + 1]; ++i) {
      n += changes(base.cells_by_value[1][i]) ? 1 : 0;
    }
    if (n == 0) continue;
    out.cells[out.count] = n;
    out.values[out.count++] = static_cast<std::uint8_t>(v);
    out.cycle_changes =
        out.cycle_changes || v == scan::SENTINEL_BYTE || map[v] == scan::SENTINEL_BYTE;
  }
  return out;
}

// The passes a map touches, colour passes first to last and the character
// pass, and the bits it changes in them.
struct touched_passes {
  int first = scan::COLOR_PASS_COUNT + 1;
  int last = 0;
  bool character = false;
  std::size_t changed_bits = 0;
  std::size_t pass_count() const {
    return static_cast<std::size_t>(std::max(last - first + 1, 0)) + (character ? 1 : 0);
  }
};

touched_passes passes_touched(const advice_base& base, const std::array<std::uint8_t, 256>& map,
                              cell_mask changes, const changing_values& changing) {
  touched_passes out;
  for (std::size_t i = 0; i < changing.count; ++i) {
    const std::uint8_t v = changing.values[i];
    int low = 0;
    int high = 0;
    color_passes_touched(v, map[v], low, high);
    if (low > high) continue;
    out.first = std::min(out.first, low);
    out.last = std::max(out.last, high);
    out.changed_bits += changing.cells[i] * static_cast<std::size_t>(high - low + 1);
  }
  if (base.screen_size < static_cast<std::size_t>(scan::CELL_COUNT)) {
    const auto& behind = base.value_start[scan::CHARACTER_PASS];
    for (std::size_t i = 0; i < changing.count; ++i) {
      const std::uint8_t v = changing.values[i];
      if (character_meeting(LEFTOVER[v]) == character_meeting(LEFTOVER[map[v]])) continue;
      for (std::size_t j = behind[v]; j < behind[v + 1]; ++j) {
        if (changes(base.cells_by_value[scan::CHARACTER_PASS][j])) {
          out.character = true;
          ++out.changed_bits;
        }
      }
    }
  }
  return out;
}

// A cell's first bit in pass k when the pass meets it `will` where it met
// it `was`, after `end`, and what that adds to the pass's later '0's
// (`more_zeros`). Returns: past the edit added, if any.
bit_edit* add_cell_edits(const advice_base& base, int k, std::size_t cell, meeting was,
                         meeting will, std::int64_t& more_zeros, bit_edit* end) {
  more_zeros +=
      static_cast<std::int64_t>(base.later_visits[k][cell]) * (passes(will) - passes(was));
  return add_first_bit(base.bit_position[cell][k], was != NOT_MET, was, will != NOT_MET, will, end);
}

// The edits a map makes to pass k, after `end`, in stream order: the
// changed values whose cells the pass meets otherwise, each a run of cells
// in walk order, merged. Returns: past the last edit added.
bit_edit* add_map_edits(const advice_base& base, int k, const std::array<std::uint8_t, 256>& map,
                        cell_mask changes, const changing_values& changing, bit_edit* end) {
  const bool on_characters = k == scan::CHARACTER_PASS;
  const auto& start = base.value_start[k];
  struct run_of_cells {
    std::size_t next, end;
    std::uint8_t from, to;
  };
  std::array<run_of_cells, 256> runs;
  std::size_t run_count = 0;
  for (std::size_t i = 0; i < changing.count; ++i) {
    const std::uint8_t v = changing.values[i];
    const std::uint8_t from = on_characters ? LEFTOVER[v] : v;
    const std::uint8_t to = on_characters ? LEFTOVER[map[v]] : map[v];
    if (meeting_in(k, from) != meeting_in(k, to) && start[v] != start[v + 1]) {
      runs[run_count++] = {start[v], start[v + 1], from, to};
    }
  }
  if (run_count == 0) {
    return end;
  }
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
    end = add_cell_edits(base, k, cell, meeting_in(k, run.from), meeting_in(k, run.to), more_zeros,
                         end);
  }
  return add_later_zeros(base, k, more_zeros, end);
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

void sizes_with_cell(const advice_base& base, what_if_scratch& scratch, std::size_t cell,
                     std::array<std::size_t, ADVICE_COLOR_COUNT>& sizes) {
  const std::uint8_t value = base.colors[cell];
  if (base.method == advice_method::incremental && value == scan::SENTINEL_BYTE && cell != 0) {
    sizes_joining_cycle(base, scratch, cell, sizes);
    return;
  }
  if (base.method == advice_method::reencode || value == scan::SENTINEL_BYTE) {
    for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
      sizes[to] = size_with_cell(base, scratch, cell, static_cast<std::uint8_t>(to));
    }
    return;
  }
  // A target's edits are those size_with_cell spells out: in each pass
  // from the first that meets the cell both ways to the last that meets it
  // at all, the cell's bit and the pass's block of later '0's, then behind
  // a short screen.bin the character pass's. A target taken by a later
  // pass than the cell's colour: a flip where the cell's colour is taken, a
  // '0' put in each pass after, and a '1' where the target is taken. These
  // targets' edits all begin alike, so one tally of the edits up to each
  // pass serves them all. A target taken by an earlier pass: a flip where
  // it is taken, then the cell's bit deleted in each pass up to its own
  // colour's; these all end alike, so a tally kept backwards from the end
  // serves them.
  const auto& position = base.bit_position[cell];
  const int from_pass = LAST_PASS[value];
  const int met = std::min(from_pass, scan::COLOR_PASS_COUNT);
  auto later = [&](int k, int to_pass) {
    return static_cast<std::int64_t>(base.later_visits[k][cell]) *
           ((to_pass > k ? 1 : 0) - (from_pass > k ? 1 : 0));
  };
  const bool behind = cell >= base.screen_size;
  // The character pass's edits of a target whose colour leaves `left` there.
  // Taken forward, the edits go after the colour passes'; backwards, before.
  auto add_character_pass = [&](edit_tally& tally, std::uint8_t left, bool forward) {
    if (!behind) return;
    const int k = scan::CHARACTER_PASS;
    const meeting was = character_meeting(LEFTOVER[value]);
    const meeting will = character_meeting(left);
    const auto zeros =
        static_cast<std::int64_t>(base.later_visits[k][cell]) * (passes(will) - passes(was));
    bit_edit edit;
    const bool bit =
        add_first_bit(position[k], was != NOT_MET, was, will != NOT_MET, will, &edit) != &edit;
    auto add_bit = [&]<bool FORWARD>() {
      if (!bit) return;
      if (edit.kind == DELETE) {
        tally.lengthen<FORWARD>(base, edit.position, base.run_of[edit.position], -1);
      } else {
        tally.put_bit<FORWARD>(base, edit);
      }
    };
    if (forward) {
      add_bit.template operator()<true>();
      tally.later_zeros<true>(base, k, zeros);
    } else {
      tally.later_zeros<false>(base, k, zeros);
      add_bit.template operator()<false>();
    }
  };

  // Later colours: starts[m] holds the edits of the passes up to m.
  std::array<edit_tally, scan::COLOR_PASS_COUNT + 1> starts;
  edit_tally up;
  const int first_up = std::max(from_pass, 1);
  for (int k = first_up; k <= scan::COLOR_PASS_COUNT; ++k) {
    starts[k - 1] = up;
    if (k == from_pass) {
      up.put_bit<true>(base, {position[k], FLIP, 0, 1});
    } else {
      up.lengthen<true>(base, position[k], zero_run(base, position[k]), 1);
    }
    up.later_zeros<true>(base, k, later(k, UNTAKEN));
  }
  starts[scan::COLOR_PASS_COUNT] = up;
  // Earlier colours: ends[j] holds the edits of passes j to the cell's own.
  std::array<edit_tally, scan::COLOR_PASS_COUNT + 2> ends;
  edit_tally down;
  add_character_pass(down, 0, false);
  for (int k = met; k >= 1; --k) {
    ends[k + 1] = down;
    down.later_zeros<false>(base, k, later(k, 0));
    down.lengthen<false>(base, position[k], base.run_of[position[k]], -1);
  }
  ends[1] = down;

  for (int to = 0; to < ADVICE_COLOR_COUNT; ++to) {
    const int to_pass = LAST_PASS[to];
    std::size_t size = 0;
    if (to == value) {
      size = base.rle3_bits;
    } else if (to_pass > from_pass) {
      edit_tally tally = starts[std::min(to_pass, scan::COLOR_PASS_COUNT + 1) - 1];
      if (to_pass <= scan::COLOR_PASS_COUNT) {
        tally.put_bit<true>(base, {position[to_pass], INSERT, 1, 1});
      }
      add_character_pass(tally, LEFTOVER[to], true);
      size = tally.size(base);
    } else if (to_pass < from_pass) {
      edit_tally tally = ends[to_pass + 1];
      if (to_pass >= 1) {
        tally.later_zeros<false>(base, to_pass, later(to_pass, to_pass));
        tally.put_bit<false>(base, {position[to_pass], FLIP, 1, 1});
      }
      size = tally.size(base);
    } else {
      // No colour pass meets it otherwise: only the character pass may.
      edit_tally tally;
      add_character_pass(tally, LEFTOVER[to], true);
      size = tally.size(base);
    }
    sizes[to] =
        size != 0 ? size : size_with_cell(base, scratch, cell, static_cast<std::uint8_t>(to));
  }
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
  // A recolouring changes a bit of each of its cells in every pass it
  // touches: past PASS_EDITS cells, coding those passes again is cheaper,
  // or the whole screen when the cells join the cycle, which moves the
  // walks.
  if (cells > PASS_EDITS) {
    if (from == scan::SENTINEL_BYTE) {
      return reencode_recoloring(base, scratch, from, to);
    }
    scratch.changed = base.colors;
    std::replace(scratch.changed.begin(), scratch.changed.end(), from, to);
    return size_with_passes_again(base, scratch, first, last, character_pass);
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
  const cell_mask changes{mask};
  const changing_values changing = values_that_change(base, map, changes);
  if (changing.count == 0) {
    return base.rle3_bits;
  }
  auto changed_plane = [&] {
    scratch.changed = base.colors;
    for (std::size_t c = 0; c < scratch.changed.size(); ++c) {
      if (changes(c)) scratch.changed[c] = map[scratch.changed[c]];
    }
  };
  // Cells that join or leave the walks' cycle move the walks: the screen
  // is coded again.
  if (base.method == advice_method::reencode || changing.cycle_changes) {
    changed_plane();
    return reencode(base, scratch);
  }
  // Past PASS_EDITS changed bits a pass, the passes touched are coded again.
  const touched_passes touched = passes_touched(base, map, changes, changing);
  if (touched.changed_bits > touched.pass_count() * PASS_EDITS) {
    changed_plane();
    return size_with_passes_again(base, scratch, touched.first, touched.last, touched.character);
  }
  bit_edit* const edits = scratch.edits.data();
  bit_edit* end = edits;
  for (int k = 1; k <= ADVICE_PASSES; ++k) {
    end = add_map_edits(base, k, map, changes, changing, end);
  }
  return end == edits ? base.rle3_bits : size_after(base, {edits, end});
}

std::size_t size_with_cells(const advice_base& base, what_if_scratch& scratch,
                            std::span<const cell_setting> cells) {
  bool moves_cycle = false;
  for (const cell_setting& s : cells) {
    moves_cycle = moves_cycle ||
                  ((base.colors[s.cell] == scan::SENTINEL_BYTE) != (s.to == scan::SENTINEL_BYTE));
  }
  if (base.method == advice_method::reencode || moves_cycle) {
    scratch.changed = base.colors;
    for (const cell_setting& s : cells) scratch.changed[s.cell] = s.to;
    return reencode(base, scratch);
  }
  // Only the passes whose meeting of a cell changes get edits; each
  // pass's in stream order, so its cells in the order of its walk.
  int first = ADVICE_PASSES + 1;
  int last = 0;
  const std::size_t n = std::min(cells.size(), MAX_SET_CELLS);
  for (std::size_t i = 0; i < n; ++i) {
    int low = 0;
    int high = 0;
    color_passes_touched(base.colors[cells[i].cell], cells[i].to, low, high);
    if (low > high) continue;
    first = std::min(first, low);
    last = std::max(last, high);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (cells[i].cell >= base.screen_size) {
      first = std::min(first, ADVICE_PASSES);
      last = ADVICE_PASSES;
    }
  }
  bit_edit* const edits = scratch.edits.data();
  bit_edit* end = edits;
  struct met_cell {
    std::uint16_t cell;
    meeting was, will;
  };
  std::array<met_cell, MAX_SET_CELLS> order;
  for (int k = first; k <= last; ++k) {
    const bool on_characters = k == scan::CHARACTER_PASS;
    std::size_t met = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t cell = cells[i].cell;
      if (on_characters && cell < base.screen_size) continue;
      const std::uint8_t from = on_characters ? LEFTOVER[base.colors[cell]] : base.colors[cell];
      const std::uint8_t to = on_characters ? LEFTOVER[cells[i].to] : cells[i].to;
      const meeting was = meeting_in(k, from);
      const meeting will = meeting_in(k, to);
      if (was == will) continue;
      // Kept in walk order as they come.
      std::size_t at = met++;
      for (; at > 0 && base.walk_index[k][order[at - 1].cell] > base.walk_index[k][cell]; --at) {
        order[at] = order[at - 1];
      }
      order[at] = {cell, was, will};
    }
    if (met == 0) continue;
    std::int64_t more_zeros = 0;
    for (std::size_t i = 0; i < met; ++i) {
      end = add_cell_edits(base, k, order[i].cell, order[i].was, order[i].will, more_zeros, end);
    }
    end = add_later_zeros(base, k, more_zeros, end);
  }
  return end == edits ? base.rle3_bits : size_after(base, {edits, end});
}

}  // namespace advice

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
#include "what_if_tables.h"

namespace advice {
namespace {

// Past this many changed bits a pass, coding the passes a what-if changes
// again is cheaper than working the bits out from the runs: a pass costs
// about as much as PASS_EDITS of them.
constexpr std::size_t PASS_EDITS = 100;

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
  // Ends the run being built and goes on past runs that keep their codes,
  // `coded` characters of them, to a run of `bit` begun `count` bits ago.
  void skip(std::size_t coded, std::uint32_t bit, std::uint32_t count) {
    size += RUN_CODE_SIZE[length] + coded;
    value = bit;
    length = count;
  }
  std::size_t finish() const { return size + RUN_CODE_SIZE[length]; }
};

// Where pass k's bits end (and pass k + 1's begin) in the stream read with
// its leading '0': the end of the pass's block of later '0's.
std::size_t pass_end(const advice_base& base, int k) { return base.origins.pass_start[k + 1] + 1; }

int run_length(const advice_base& base, std::size_t run) {
  return base.run_start[run + 1] - base.run_start[run];
}

// What one edit alone changes in the size: the run it lands in grows,
// shrinks or splits, or, when it empties or fills a run, its two
// neighbours join. It reads only the runs that hold its neighbours.
// Inlined into size_after's loop, where most what-ifs spend their time.
[[gnu::always_inline]] inline int lone_edit_change(const advice_base& base, const bit_edit& edit) {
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

// The end of the run of `bit` that starts at `p`, or `end`: eight bits a
// step while they all hold it.
const char* run_end(const char* p, const char* end, char bit) {
  constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101;
  const std::uint64_t all = EVERY_BYTE * static_cast<unsigned char>(bit);
  for (; end - p >= 8; p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if (const std::uint64_t differ = word ^ all; differ != 0) {
      const int first_bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                       : std::countl_zero(differ);
      return p + first_bit / 8;
    }
  }
  while (p != end && *p == bit) ++p;
  return p;
}

// A piece of a changed stream: the base's positions [from, to), read with
// the leading '0', hold the bits [begin, end) instead.
struct replaced_bits {
  std::size_t from, to;
  const char* begin;
  const char* end;
};

// The size of "rle3" with `pieces` (in stream order, apart) put in the
// base stream: the runs of the new bits and the runs around them are coded
// again, and the base's runs that lie whole between the pieces keep their
// codes.
std::size_t size_with_bits_replaced(const advice_base& base,
                                    std::span<const replaced_bits> pieces) {
  run_joiner joiner;
  auto keep = [&](std::size_t from, std::size_t to) {
    if (from == to) return;
    const std::size_t first = base.run_of[from];
    const std::size_t last = base.run_of[to - 1];
    if (first == last) {
      joiner.add(static_cast<std::uint32_t>(first & 1), static_cast<std::uint32_t>(to - from));
      return;
    }
    joiner.add(static_cast<std::uint32_t>(first & 1),
               static_cast<std::uint32_t>(base.run_start[first + 1] - from));
    joiner.skip(base.code_sizes_before[last] - base.code_sizes_before[first + 1],
                static_cast<std::uint32_t>(last & 1),
                static_cast<std::uint32_t>(to - base.run_start[last]));
  };
  std::size_t kept_from = 0;
  for (const replaced_bits& piece : pieces) {
    keep(kept_from, piece.from);
    for (const char* p = piece.begin; p != piece.end;) {
      const char* const next = run_end(p, piece.end, *p);
      joiner.add(*p == scan::BIT_ONE ? 1 : 0, static_cast<std::uint32_t>(next - p));
      p = next;
    }
    kept_from = piece.to;
  }
  keep(kept_from, base.bit_count + 1);
  return joiner.finish();
}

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

// The run that '0's put in before position q make longer, or NO_RUN
// where they split a run of '1's or start a last run.
constexpr std::size_t NO_RUN = std::numeric_limits<std::size_t>::max();
std::size_t zero_run(const advice_base& base, std::size_t q) {
  const std::size_t before = base.run_of[q - 1];
  return (before & 1) == 0                                 ? before
         : q <= base.bit_count && base.run_of[q] != before ? base.run_of[q]
                                                           : NO_RUN;
}

// The size change of a what-if's edits, taken one at a time in stream
// order (`forward`) or backwards from the last. Most edits only make the
// run they land in longer or shorter ('0's put into a run of '0's, bits
// deleted from a run that keeps some): those runs are coded at their new
// lengths. An edit that changes the size by what it does alone (a flip, a
// '1' put in) counts so only where it stays clear of the runs of the
// edits on either side, as size_after would take it alone. Where neither
// holds, `told` is false and the edits need size_after.
struct edit_tally {
  bool told = true;
  int change = 0;
  std::size_t run = NO_RUN;  // the run being made longer or shorter
  // The piece of it that the edits are in, [piece_start, piece_end) in the
  // base stream, once a bit put inside has split it, and the bits it has
  // gained (below 0: lost).
  std::size_t piece_start = 0;
  std::size_t piece_end = 0;
  int longer = 0;
  // The edge towards the next edit: forward, the place past the last one,
  // where size_after looks for the next one's runs; backwards, the first
  // one's place. 0 before the first edit.
  std::size_t edge = 0;
  bool edge_alone = false;

  void code_run() {
    if (run == NO_RUN) return;
    const int length = static_cast<int>(piece_end - piece_start) + longer;
    told = told && length > 0;
    change += code_size(static_cast<std::size_t>(std::max(length, 0)));
    run = NO_RUN;
  }
  // Goes on in `of_run`: its code no longer counts as it was.
  void touch(const advice_base& base, std::size_t of_run) {
    told = told && of_run != NO_RUN;
    if (of_run == run || of_run == NO_RUN) return;
    code_run();
    run = of_run;
    piece_start = base.run_start[run];
    piece_end = base.run_start[run + 1];
    change -= code_size(piece_end - piece_start);
    longer = 0;
  }
  // The edit at q, whose runs end at `after` (q + 1, or past the bits it
  // deletes), next to the edge.
  template <bool FORWARD>
  void meet(const advice_base& base, std::size_t q, std::size_t after, bool alone) {
    if (edge != 0 && (alone || edge_alone)) {
      told = told && (FORWARD ? base.run_of[q - 1] > base.run_of[edge]
                              : base.run_of[edge - 1] > base.run_of[after]);
    }
    edge = FORWARD ? after : q;
    edge_alone = alone;
  }
  // `more` bits (below 0: fewer) at q in run `of_run`.
  template <bool FORWARD>
  void lengthen(const advice_base& base, std::size_t q, std::size_t of_run, int more) {
    meet<FORWARD>(base, q, q + static_cast<std::size_t>(more < 0 ? -more : 1), false);
    touch(base, of_run);
    longer += more;
  }
  template <bool FORWARD>
  void alone(const advice_base& base, std::size_t q, int its_change) {
    meet<FORWARD>(base, q, q + 1, true);
    code_run();
    change += its_change;
  }
  // One bit put in (`edit` an INSERT of one) or flipped (a FLIP). Inside a
  // run of the other bit it splits the run: the piece on the side already
  // tallied is coded, then the bit's own run, and the tally goes on in the
  // piece on the other side. Anywhere else it joins a neighbour, and counts
  // by what it does alone.
  template <bool FORWARD>
  void put_bit(const advice_base& base, const bit_edit& edit) {
    const std::size_t q = edit.position;
    const std::uint8_t kind = edit.kind;
    const std::size_t r = base.run_of[kind == FLIP ? q : q - 1];
    const bool inside = kind == FLIP
                            ? q > base.run_start[r] && q + 1 < base.run_start[r + 1]
                            : q <= base.bit_count && base.run_of[q] == r && (r & 1) != edit.bit;
    if (!inside) {
      alone<FORWARD>(base, q, lone_edit_change(base, edit));
      return;
    }
    meet<FORWARD>(base, q, q + 1, false);
    touch(base, r);
    const std::size_t skipped = kind == FLIP ? 1 : 0;
    if (FORWARD) {
      const int left = static_cast<int>(q - piece_start) + longer;
      told = told && left > 0;
      change += code_size(static_cast<std::size_t>(std::max(left, 0))) + code_size(1);
      piece_start = q + skipped;
    } else {
      const int right = static_cast<int>(piece_end - q - skipped) + longer;
      told = told && right > 0;
      change += code_size(static_cast<std::size_t>(std::max(right, 0))) + code_size(1);
      piece_end = q;
    }
    longer = 0;
  }
  // Pass k's block of later '0's `more` longer, or shorter, as
  // add_later_zeros puts it: a run of '0's longer or shorter.
  template <bool FORWARD>
  void later_zeros(const advice_base& base, int k, std::int64_t more) {
    const std::size_t end = pass_end(base, k);
    if (more > 0) {
      lengthen<FORWARD>(base, end, zero_run(base, end), static_cast<int>(more));
    } else if (more < 0) {
      const std::size_t q = end - static_cast<std::size_t>(-more);
      lengthen<FORWARD>(base, q, base.run_of[q], static_cast<int>(more));
    }
  }
  // The size, once every edit is in, or 0 where it cannot be told.
  std::size_t size(const advice_base& base) {
    code_run();
    return told ? static_cast<std::size_t>(static_cast<std::int64_t>(base.rle3_bits) + change) : 0;
  }
};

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
  auto changes = [&](std::size_t cell) { return mask == nullptr || (*mask)[cell]; };
  // The values that change, and the cells that change with them.
  std::array<std::uint8_t, 256> values;
  std::array<std::size_t, 256> counts;
  std::size_t value_count = 0;
  bool cycle_changes = false;
  const auto& starts = base.value_start[1];
  for (int v = 0; v < 256; ++v) {
    if (map[v] == v || starts[v] == starts[v + 1]) continue;
    std::size_t n = 0;
    for (std::size_t i = starts[v]; i < starts[v + 1]; ++i) {
      n += changes(base.cells_by_value[1][i]) ? 1 : 0;
    }
    if (n == 0) continue;
    counts[value_count] = n;
    values[value_count++] = static_cast<std::uint8_t>(v);
    cycle_changes = cycle_changes || v == scan::SENTINEL_BYTE || map[v] == scan::SENTINEL_BYTE;
  }
  if (value_count == 0) {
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
  if (base.method == advice_method::reencode || cycle_changes) {
    changed_plane();
    return reencode(base, scratch);
  }
  // The passes the change touches, and the bits it changes in them: past
  // PASS_EDITS a pass, those passes are coded again.
  int first = scan::COLOR_PASS_COUNT + 1;
  int last = 0;
  std::size_t changed_bits = 0;
  for (std::size_t i = 0; i < value_count; ++i) {
    const std::uint8_t v = values[i];
    int low = 0;
    int high = 0;
    color_passes_touched(v, map[v], low, high);
    if (low > high) continue;
    first = std::min(first, low);
    last = std::max(last, high);
    changed_bits += counts[i] * static_cast<std::size_t>(high - low + 1);
  }
  bool character_pass = false;
  if (base.screen_size < static_cast<std::size_t>(scan::CELL_COUNT)) {
    const auto& behind = base.value_start[scan::CHARACTER_PASS];
    for (std::size_t i = 0; i < value_count; ++i) {
      const std::uint8_t v = values[i];
      if (character_meeting(LEFTOVER[v]) == character_meeting(LEFTOVER[map[v]])) continue;
      for (std::size_t j = behind[v]; j < behind[v + 1]; ++j) {
        if (changes(base.cells_by_value[scan::CHARACTER_PASS][j])) {
          character_pass = true;
          ++changed_bits;
        }
      }
    }
  }
  const std::size_t passes_touched =
      static_cast<std::size_t>(std::max(last - first + 1, 0)) + (character_pass ? 1 : 0);
  if (changed_bits > passes_touched * PASS_EDITS) {
    changed_plane();
    return size_with_passes_again(base, scratch, first, last, character_pass);
  }

  bit_edit* const edits = scratch.edits.data();
  bit_edit* end = edits;
  for (int k = 1; k <= ADVICE_PASSES; ++k) {
    const bool on_characters = k == scan::CHARACTER_PASS;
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
      const std::uint8_t from = on_characters ? LEFTOVER[v] : v;
      const std::uint8_t to = on_characters ? LEFTOVER[map[v]] : map[v];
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

// Private to advice/: the run-edit arithmetic that the what-ifs are
// worked out with, knowing nothing of what changes a screen: the size of
// "rle3" once some bits of the base stream are inserted, deleted or flipped
// (size_after), or replaced by others (size_with_bits_replaced), from the
// runs around them, and a tally of such edits taken one at a time, which
// the 16 what-ifs of one cell share (edit_tally). what_ifs.cpp holds the
// model of the changes, which makes the edits.

#ifndef SCREEN_ENCODER_ADVICE_RUN_EDITS_H
#define SCREEN_ENCODER_ADVICE_RUN_EDITS_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "advice.h"
#include "what_if_tables.h"

namespace advice {

// Where pass k's bits end (and pass k + 1's begin) in the stream read with
// its leading '0': the end of the pass's block of later '0's.
inline std::size_t pass_end(const advice_base& base, int k) {
  return base.origins.pass_start[k + 1] + 1;
}

inline int run_length(const advice_base& base, std::size_t run) {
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
std::size_t size_after(const advice_base& base, std::span<const bit_edit> edits);

// A piece of a changed stream: the base's positions [from, to), read with
// the leading '0', hold the bits [begin, end) instead.
struct replaced_bits {
  std::size_t from, to;
  const char* begin;
  const char* end;
};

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

// The end of the run of `bit` that starts at `p`, or `end`: eight bits a
// step while they all hold it.
inline const char* run_end(const char* p, const char* end, char bit) {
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

// The size of "rle3" with `pieces` (in stream order, apart) put in the
// base stream: the runs of the new bits and the runs around them are coded
// again, and the base's runs that lie whole between the pieces keep their
// codes.
inline std::size_t size_with_bits_replaced(const advice_base& base,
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

// The run that '0's put in before position q make longer, or NO_RUN
// where they split a run of '1's or start a last run.
constexpr std::size_t NO_RUN = std::numeric_limits<std::size_t>::max();
inline std::size_t zero_run(const advice_base& base, std::size_t q) {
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

}  // namespace advice

#endif  // SCREEN_ENCODER_ADVICE_RUN_EDITS_H

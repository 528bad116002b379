// The run-edit arithmetic (run_edits.h): sizes of "rle3" from the runs
// around the bits a what-if changes.

#include "run_edits.h"

#include <bit>
#include <cassert>
#include <cstring>

namespace advice {
namespace {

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

}  // namespace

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

}  // namespace advice

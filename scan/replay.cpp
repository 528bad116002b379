// Replaying the passes from the cells' classes and a bit stream, along the
// walks the passes take.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "scan.h"

namespace scan {
namespace {

// A cell buffer that holds SENTINEL_BYTE where the plane does and something
// else elsewhere: all that the walk looks at.
void build_walk_cells(const plane_classes& classes, cell_buffer& walk_cells) {
  for (int i = 0; i < CELL_COUNT; ++i) {
    walk_cells[i] = classes[i] == cell_class::sentinel ? SENTINEL_BYTE : 1;
  }
  fill_sentinels(walk_cells);
}

// What the replay knows between passes.
struct replay_state {
  replay_state(std::span<const char> stream, replayed_screen& replayed)
      : bits(stream), out(replayed) {}

  std::span<const char> bits;
  replayed_screen& out;
  std::size_t next = 0;                            // the next bit to take
  std::array<std::uint8_t, CELL_COUNT> present{};  // 1: the cell yields a bit
  std::size_t present_count = 0;
  // The pass in which each cell last gave a '0', counted from 1.
  std::array<std::uint8_t, CELL_COUNT> zero_in_pass{};
  std::size_t watched_bit = NO_BIT;  // the bit whose place is asked for
  bit_place watched;

  // Only cells that a walk meets count: those that hold a value, and cell
  // 0 whatever it holds, as every pass starts there.
  void start_plane(const plane_classes& classes) {
    present_count = 0;
    for (int i = 0; i < CELL_COUNT; ++i) {
      present[i] = classes[i] == cell_class::holding ? 1 : 0;
      present_count += present[i];
    }
    if (classes[0] == cell_class::sentinel) {
      present[0] = 1;
      ++present_count;
    }
  }
};

// Replays pass `pass` along `order`, calling `take(p)` for every cell that
// it empties. `once_each`: the walk meets every cell once.
template <typename Take>
void replay_pass(replay_state& s, int pass, const walk& order, bool once_each, Take take) {
  if (s.out.ran_out || s.present_count == 0) {
    return;
  }
  const auto pass_mark = static_cast<std::uint8_t>(pass);
  // One visit; false when the stream has run out.
  auto visit = [&s, pass, pass_mark, &take](std::uint16_t p) {
    if (s.present[p] == 0) {
      return true;
    }
    if (s.next == s.bits.size()) {
      s.out.ran_out = true;
      return false;
    }
    const std::size_t bit = s.next++;
    if (bit == s.watched_bit) {
      s.watched = {pass, p};
    }
    if (s.bits[bit] != BIT_ONE) {
      s.zero_in_pass[p] = pass_mark;
      return true;
    }
    if (s.zero_in_pass[p] == pass_mark && s.out.impossible_bit == NO_BIT) {
      s.out.impossible_bit = bit;
      s.out.impossible_cell = p;
      s.out.impossible_pass = pass;
    }
    s.present[p] = 0;
    --s.present_count;
    take(p);
    return true;
  };
  if (!once_each) {
    for (const std::uint16_t p : order) {
      if (!visit(p)) {
        return;
      }
    }
    return;
  }

  // Along a walk that meets each cell once, the pass takes one bit from
  // each non-empty cell, at most present_count in all, and visits whose
  // bits are all '0' empty no cell: only their count matters. So the visits
  // go in groups, and a group whose bits all lie before the next '1' is
  // taken at once. Most passes of a screen hold no '1' at all.
  const char* const bits = s.bits.data();
  auto next_one = [&s, bits] {
    const std::size_t reach = std::min(s.present_count, s.bits.size() - s.next);
    const void* one = std::memchr(bits + s.next, BIT_ONE, reach);
    return one != nullptr ? static_cast<std::size_t>(static_cast<const char*>(one) - bits)
                          : s.next + reach;
  };
  std::size_t one = next_one();
  if (s.next + s.present_count <= one && s.watched_bit - s.next >= s.present_count) {
    s.next += s.present_count;
    return;
  }
  const std::uint8_t* const present = s.present.data();
  for (const std::uint16_t* p = order.data(); p != order.data() + WALK_SIZE; p += GROUP) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < GROUP; ++i) {
      count += present[p[i]];
    }
    if (s.next + count <= one && s.watched_bit - s.next >= count) {
      s.next += count;
      continue;
    }
    for (std::size_t i = 0; i < GROUP; ++i) {
      if (!visit(p[i])) {
        return;
      }
    }
    if (one <= s.next) {
      one = next_one();
    }
  }
}

void replay(const plane_classes& colors, const plane_classes& characters, replay_state& s) {
  replayed_screen& out = s.out;
  out.taken_by.fill(NOT_TAKEN);
  out.marked.fill(false);
  out.ran_out = false;
  out.impossible_bit = NO_BIT;
  out.pass_ends[0] = 0;
  cell_buffer walk_cells;

  build_walk_cells(colors, walk_cells);
  color_walks walks;
  take_color_walks(walk_cells, walks);
  s.start_plane(colors);
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    const std::int32_t color = color_order[k];
    replay_pass(s, k, *walks.of_pass[k], walks.from_tables,
                [&out, color](std::size_t p) { out.taken_by[p] = color; });
    out.pass_ends[k] = s.next;
  }

  build_walk_cells(characters, walk_cells);
  s.start_plane(characters);
  walk scratch;
  replay_pass(s, CHARACTER_PASS, pass_walk(walk_cells, strides[0], scratch),
              walks_from_tables(walk_cells), [&out](std::size_t p) { out.marked[p] = true; });
  out.pass_ends[CHARACTER_PASS] = s.next;
  out.bits_used = s.next;
}

}  // namespace

void replay_passes(const plane_classes& colors, const plane_classes& characters,
                   std::span<const char> bits, replayed_screen& out) {
  replay_state state(bits, out);
  replay(colors, characters, state);
}

bit_place locate_bit(const plane_classes& colors, const plane_classes& characters,
                     std::span<const char> bits, std::size_t bit) {
  replayed_screen scratch;
  replay_state state(bits, scratch);
  state.watched_bit = bit;
  replay(colors, characters, state);
  assert(bit < scratch.bits_used);
  return state.watched;
}

}  // namespace scan

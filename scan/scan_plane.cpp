// The passes that write the bit stream, each along the walk that pass_walk
// or take_color_walks gives it, and the same passes telling the cell of
// each bit they write.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "scan.h"

namespace scan {

void load_plane(cell_buffer& cells, const std::uint8_t* plane, std::size_t size) {
  std::copy_n(plane, std::min<std::size_t>(size, CELL_COUNT), cells.begin());
}

namespace {

// A pass along a walk already taken: one bit for every non-empty cell, and
// the cells holding `target` emptied. With RECORD, also the cell of each
// bit into `origin` at the bit's place; without it, `origin` is not read,
// and the pass costs what it did before it could record.
template <bool RECORD>
void scan_walk(cell_buffer& cells, const walk& order, std::int32_t target, bit_stream& out,
               std::uint16_t* origin) {
  assert(target != SENTINEL_BYTE);
  assert(out.size + CELL_COUNT <= out.bits.size());
  // The visits go in groups. Most groups hold no target: none of their
  // visits changes a cell and all their bits are '0's, so a look-up a visit
  // and one store a group do them. The other groups are done a visit at a
  // time.
  //
  // What a visit yields, by cell value: 1 for a bit, plus ONE_BIT when the
  // bit is '1'. A group's sum stays below ONE_BIT only when it holds no
  // target, and then counts its bits; as GROUP < ONE_BIT, a group of
  // '0's only does. At most GROUP * (1 + ONE_BIT), the sum fits in a byte,
  // which keeps the sums cheap.
  constexpr std::uint8_t ONE_BIT = 16;
  static_assert(GROUP < ONE_BIT && GROUP * (1 + ONE_BIT) <= 255);
  std::array<std::uint8_t, 256> yields;
  yields.fill(1);
  yields[0] = 0;
  if (target > 0 && target < 256) {
    yields[static_cast<std::size_t>(target)] = 1 + ONE_BIT;
  }

  std::uint8_t* const cell = cells.data();
  char* bit = out.bits.data() + out.size;
  for (const std::uint16_t* p = order.data(); p != order.data() + WALK_SIZE; p += GROUP) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < GROUP; ++i) {
      sum = static_cast<std::uint8_t>(sum + yields[cell[p[i]]]);
    }
    if (sum < ONE_BIT) {
      // The stores past the group's bits land where this pass may still
      // write, since it writes at most GROUP bits a group.
      assert(bit + GROUP <= out.bits.data() + out.bits.size());
      std::memset(bit, BIT_ZERO, GROUP);
      bit += sum;
      if constexpr (RECORD) {
        for (std::size_t i = 0; i < GROUP; ++i) {
          if (cell[p[i]] != 0) {
            *origin++ = p[i];
          }
        }
      }
      continue;
    }
    for (std::size_t i = 0; i < GROUP; ++i) {
      const std::uint8_t v = cell[p[i]];
      if (v != 0) {
        const bool hit = v == target;
        *bit++ = hit ? BIT_ONE : BIT_ZERO;
        if constexpr (RECORD) {
          *origin++ = p[i];
        }
        if (hit) {
          cell[p[i]] = 0;
        }
      }
    }
  }
  out.size = static_cast<std::size_t>(bit - out.bits.data());
}

}  // namespace

void scan_plane(cell_buffer& cells, std::int32_t target, std::int32_t stride, bit_stream& out) {
  assert(stride >= 1 && stride < walk_modulus);
  walk scratch;
  scan_walk<false>(cells, pass_walk(cells, stride, scratch), target, out, nullptr);
}

void scan_along(cell_buffer& cells, const walk& order, std::int32_t target, bit_stream& out) {
  scan_walk<false>(cells, order, target, out, nullptr);
}

void run_color_passes(cell_buffer& cells, bit_stream& out) {
  color_walks walks;
  take_color_walks(cells, walks);
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    scan_walk<false>(cells, *walks.of_pass[k], color_order[k], out, nullptr);
  }
}

void run_character_pass(cell_buffer& cells, bit_stream& out) {
  scan_plane(cells, MARKER_CODE, strides[0], out);
}

void run_color_passes(cell_buffer& cells, bit_stream& out, bit_origins& origins) {
  color_walks walks;
  take_color_walks(cells, walks);
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    origins.pass_start[k] = out.size;
    scan_walk<true>(cells, *walks.of_pass[k], color_order[k], out, origins.cell.data() + out.size);
  }
}

void run_character_pass(cell_buffer& cells, bit_stream& out, bit_origins& origins) {
  origins.pass_start[CHARACTER_PASS] = out.size;
  walk scratch;
  scan_walk<true>(cells, pass_walk(cells, strides[0], scratch), MARKER_CODE, out,
                  origins.cell.data() + out.size);
  origins.pass_start[CHARACTER_PASS + 1] = out.size;
}

}  // namespace scan

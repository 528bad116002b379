// The stride walk over the cell buffer and the passes that write the bit
// stream.

#include <algorithm>
#include <cassert>

#include "scan.h"

namespace scan {

void fill_sentinels(cell_buffer& cells) {
  std::fill(cells.begin() + CELL_COUNT, cells.end(), SENTINEL_BYTE);
}

void load_plane(cell_buffer& cells, const std::uint8_t* plane, std::size_t size) {
  std::copy_n(plane, std::min<std::size_t>(size, CELL_COUNT), cells.begin());
}

void walk_order(const cell_buffer& cells, std::int32_t walk_modulus, std::int32_t stride,
                walk& order) {
  const auto modulus = static_cast<std::size_t>(walk_modulus);
  const auto step = static_cast<std::size_t>(stride);
  // The stops of one lap, from the first step on. The lap ends back at 0,
  // so cell 0 is its last stop unless it holds SENTINEL_BYTE.
  std::array<std::uint16_t, CELL_COUNT + SENTINEL_COUNT> lap;
  std::size_t lap_size = 0;
  std::size_t p = 0;
  do {
    // Both terms lie below the modulus, so one subtraction reduces the sum.
    p += step;
    if (p >= modulus) {
      p -= modulus;
    }
    if (cells[p] != SENTINEL_BYTE) {
      lap[lap_size++] = static_cast<std::uint16_t>(p);
    }
  } while (p != 0);

  order[0] = 0;
  if (lap_size == 0) {
    std::fill(order.begin() + 1, order.end(), 0);  // no stop to go to
    return;
  }
  const std::size_t first_lap = std::min(lap_size, WALK_SIZE - 1);
  std::copy_n(lap.begin(), first_lap, order.begin() + 1);
  // Later laps repeat the first.
  for (std::size_t i = 1 + first_lap; i < WALK_SIZE; ++i) {
    order[i] = order[i - lap_size];
  }
}

namespace {

// A pass along a walk already taken: one bit for every non-empty cell, and
// the cells holding `target` emptied.
void scan_walk(cell_buffer& cells, const walk& order, std::int32_t target, bit_stream& out) {
  assert(target != SENTINEL_BYTE);
  assert(out.size + CELL_COUNT <= out.bits.size());
  char* bit = out.bits.data() + out.size;
  for (const std::uint16_t p : order) {
    const std::uint8_t v = cells[p];
    if (v != 0) {
      const bool hit = v == target;
      *bit++ = hit ? BIT_ONE : BIT_ZERO;
      if (hit) {
        cells[p] = 0;
      }
    }
  }
  out.size = static_cast<std::size_t>(bit - out.bits.data());
}

}  // namespace

void scan_plane(cell_buffer& cells, const scan_tables& tables, std::int32_t target,
                std::int32_t stride, bit_stream& out) {
  assert(stride >= 1 && stride < tables.walk_modulus);
  walk order;
  walk_order(cells, tables.walk_modulus, stride, order);
  scan_walk(cells, order, target, out);
}

void run_color_passes(cell_buffer& cells, const scan_tables& tables, bit_stream& out) {
  // A pass never empties a cell that holds SENTINEL_BYTE, so passes with
  // the same stride walk the plane in the same order: the first of them
  // takes the walk and the others follow it.
  std::array<walk, COLOR_PASS_COUNT + 1> walks;
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    int first = 1;
    while (tables.strides[first] != tables.strides[k]) {
      ++first;
    }
    if (first == k) {
      walk_order(cells, tables.walk_modulus, tables.strides[k], walks[k]);
    }
    scan_walk(cells, walks[first], tables.color_order[k], out);
  }
}

void run_character_pass(cell_buffer& cells, const scan_tables& tables, bit_stream& out) {
  scan_plane(cells, tables, MARKER_CODE, tables.strides[0], out);
}

}  // namespace scan

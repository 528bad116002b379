// The walk tables (scan.h). They are made at compile time by walk_order,
// the walk that runs for every other plane, so the two cannot drift apart.

#include <algorithm>
#include <cstring>

#include "scan.h"

namespace scan {
namespace {

// strides[0 .. COLOR_PASS_COUNT]: every pass's stride.
constexpr int PASS_STRIDE_COUNT = COLOR_PASS_COUNT + 1;

constexpr std::size_t distinct_stride_count() {
  std::size_t count = 0;
  for (int k = 0; k < PASS_STRIDE_COUNT; ++k) {
    int first = 0;
    while (strides[first] != strides[k]) {
      ++first;
    }
    count += first == k ? 1 : 0;
  }
  return count;
}

constexpr std::size_t TABLE_COUNT = distinct_stride_count();

struct walk_table_set {
  std::array<std::int32_t, TABLE_COUNT> strides{};
  std::array<walk, TABLE_COUNT> walks{};
};

constexpr walk_table_set make_walk_tables() {
  // Only where SENTINEL_BYTE lies matters to a walk: here, behind the cells.
  cell_buffer cells{};
  fill_sentinels(cells);
  walk_table_set set;
  std::size_t count = 0;
  for (int k = 0; k < PASS_STRIDE_COUNT; ++k) {
    const std::int32_t stride = strides[k];
    if (std::find(set.strides.begin(), set.strides.begin() + count, stride) ==
        set.strides.begin() + count) {
      set.strides[count] = stride;
      walk_order(cells, stride, set.walks[count]);
      ++count;
    }
  }
  return set;
}

// In read-only storage, filled in by the compiler.
constexpr walk_table_set WALK_TABLES = make_walk_tables();

}  // namespace

bool walks_from_tables(const cell_buffer& cells) {
  return std::memchr(cells.data() + 1, SENTINEL_BYTE, CELL_COUNT - 1) == nullptr;
}

const walk* table_walk(std::int32_t stride) {
  for (std::size_t i = 0; i < TABLE_COUNT; ++i) {
    if (WALK_TABLES.strides[i] == stride) {
      return &WALK_TABLES.walks[i];
    }
  }
  return nullptr;
}

}  // namespace scan

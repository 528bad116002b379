// The walk tables (scan.h), and the choice of each pass's walk between a
// table and walk_order. The tables are made at compile time by walk_order,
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

// The walk of `stride` over `cells`: its table walk when `from_tables`
// (walks_from_tables(cells)) and the tables have one, else walk_order's,
// made in `scratch`.
const walk& walk_of(const cell_buffer& cells, bool from_tables, std::int32_t stride,
                    walk& scratch) {
  if (from_tables) {
    if (const walk* table = table_walk(stride)) {
      return *table;
    }
  }
  walk_order(cells, stride, scratch);
  return scratch;
}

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

const walk& pass_walk(const cell_buffer& cells, std::int32_t stride, walk& scratch) {
  return walk_of(cells, walks_from_tables(cells), stride, scratch);
}

void take_color_walks(const cell_buffer& cells, color_walks& walks) {
  // Whether the tables serve is settled once, and the first pass of a
  // stride takes the walk that the others follow.
  walks.from_tables = walks_from_tables(cells);
  for (int k = 1; k <= COLOR_PASS_COUNT; ++k) {
    int first = 1;
    while (strides[first] != strides[k]) {
      ++first;
    }
    walks.of_pass[k] = first < k ? walks.of_pass[first]
                                 : &walk_of(cells, walks.from_tables, strides[k], walks.made[k]);
  }
}

}  // namespace scan

// The walk tables: the walks of a plane without SENTINEL_BYTE among cells 1
// to CELL_COUNT - 1, one for each distinct stride of the prepared default
// tables. They are made at compile time by walk_order, the walk that runs
// for every other plane, so the two cannot drift apart.

#include <algorithm>
#include <cstring>

#include "scan.h"

namespace scan {
namespace {

// The passes' strides: strides[0] for the character pass, strides[1] to
// strides[COLOR_PASS_COUNT] for the colour passes.
constexpr int PASS_STRIDE_COUNT = COLOR_PASS_COUNT + 1;

constexpr scan_tables prepared_default_tables() {
  scan_tables tables;
  prepare_scan_tables(tables);
  return tables;
}

constexpr std::size_t distinct_stride_count() {
  const scan_tables tables = prepared_default_tables();
  std::size_t count = 0;
  for (int k = 0; k < PASS_STRIDE_COUNT; ++k) {
    int first = 0;
    while (tables.strides[first] != tables.strides[k]) {
      ++first;
    }
    count += first == k ? 1 : 0;
  }
  return count;
}

constexpr std::size_t TABLE_COUNT = distinct_stride_count();

struct walk_table_set {
  std::int32_t walk_modulus = 0;
  std::array<std::int32_t, TABLE_COUNT> strides{};
  std::array<walk, TABLE_COUNT> walks{};
};

constexpr walk_table_set make_walk_tables() {
  const scan_tables tables = prepared_default_tables();
  // Only where SENTINEL_BYTE lies matters to a walk: here, behind the cells.
  cell_buffer cells{};
  fill_sentinels(cells);
  walk_table_set set;
  set.walk_modulus = tables.walk_modulus;
  std::size_t count = 0;
  for (int k = 0; k < PASS_STRIDE_COUNT; ++k) {
    const std::int32_t stride = tables.strides[k];
    if (std::find(set.strides.begin(), set.strides.begin() + count, stride) ==
        set.strides.begin() + count) {
      set.strides[count] = stride;
      walk_order(cells, tables.walk_modulus, stride, set.walks[count]);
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

const walk* table_walk(std::int32_t walk_modulus, std::int32_t stride) {
  if (walk_modulus != WALK_TABLES.walk_modulus) {
    return nullptr;
  }
  for (std::size_t i = 0; i < TABLE_COUNT; ++i) {
    if (WALK_TABLES.strides[i] == stride) {
      return &WALK_TABLES.walks[i];
    }
  }
  return nullptr;
}

}  // namespace scan

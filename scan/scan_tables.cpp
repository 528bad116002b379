// Preparation of the scan tables from their stored values.

#include <utility>

#include "scan.h"

namespace scan {

void prepare_scan_tables(scan_tables& tables) {
  for (int i = 0; i < TABLE_SIZE; ++i) {
    // The remainder keeps the dividend's sign; every stored stride is
    // positive, so it lies in 0 .. walk_modulus - 1.
    tables.strides[i] %= tables.walk_modulus;
    // A stride of 0 would never leave cell 0.
    if (tables.strides[i] == 0) {
      tables.strides[i] = FALLBACK_STRIDE;
    }
    if (tables.color_swaps[i] != 0) {
      std::swap(tables.color_order[i], tables.color_order[tables.color_swaps[i]]);
    }
  }
}

}  // namespace scan

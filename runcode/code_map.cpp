// The code map: the permutation of run counts applied before gamma coding.

#include <utility>

#include "runcode.h"

namespace runcode {

void prepare_code_map(code_tables& tables) {
  for (int i = 0; i < CODE_MAP_SIZE; ++i) {
    tables.code_map[i] = static_cast<std::uint8_t>(i);
  }
  for (int i = 0; i < SWAP_COUNT; ++i) {
    if (tables.code_swaps[i] != 0) {
      std::swap(tables.code_map[i], tables.code_map[tables.code_swaps[i]]);
    }
  }
}

}  // namespace runcode

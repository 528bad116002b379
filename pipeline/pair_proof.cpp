// What proves the encoder's pair of files: rle3 decodes to exactly bits.

#include <algorithm>
#include <array>

#include "pipeline.h"

namespace pipeline {

bool rle3_codes_bits(std::span<const char> bits, std::span<const char> rle3) {
  static std::array<char, scan::MAX_BITS> decoded;
  if (bits.size() > decoded.size() || rle3.size() > RLE3_CAPACITY) {
    return false;
  }
  const runcode::decode_result result = runcode::decode_runs(rle3, decoded);
  return result.status == runcode::decode_status::ok && result.bit_count == bits.size() &&
         std::equal(bits.begin(), bits.end(), decoded.begin());
}

}  // namespace pipeline

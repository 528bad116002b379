// The Elias gamma writer.

#include <bit>

#include "runcode.h"

namespace runcode {

std::size_t write_gamma_code(std::uint32_t count, char* out) {
  const std::uint32_t v = code_value(count);
  // The map keeps 0 at entry 0 only, so v >= 1 and N is well defined.
  const int n = static_cast<int>(std::bit_width(v)) - 1;
  char* next = out;
  for (int i = 0; i < n; ++i) {
    *next++ = '0';
  }
  for (int bit = n; bit >= 0; --bit) {  // bit n is the leading '1'
    *next++ = ((v >> bit) & 1u) != 0 ? '1' : '0';
  }
  return static_cast<std::size_t>(next - out);
}

}  // namespace runcode

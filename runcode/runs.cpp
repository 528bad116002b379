// Splitting the bit stream into runs.

#include "runcode.h"

#include <cassert>

namespace runcode {

std::size_t encode_runs(const code_tables& tables, std::span<const char> bits,
                        std::span<char> out) {
  assert(out.size() >= max_run_code_size(bits.size()));
  char* next = out.data();
  // The stream is read as if a '0' stood in front of it, so the first run
  // is always one of '0's and the decoder knows every run's value.
  int previous = 0;
  std::uint32_t count = 0;
  for (const char c : bits) {
    const int bit = c - '0';
    if (bit == previous) {
      ++count;
    } else {
      next += write_gamma_code(tables, count, next);
      count = 0;
    }
    previous = bit;
  }
  next += write_gamma_code(tables, count, next);
  return static_cast<std::size_t>(next - out.data());
}

}  // namespace runcode

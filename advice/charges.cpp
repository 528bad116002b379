// Each cell's charge: the codes of "rle3" shared among the bits of their
// runs, and the bits given to their cells.

#include "advice.h"

namespace advice {

void charge_cells(const advice_base& base, std::array<double, scan::CELL_COUNT>& charges) {
  charges.fill(0.0);
  for (std::size_t run = 0; run < base.run_count; ++run) {
    const std::size_t start = base.run_start[run];
    const std::size_t end = base.run_start[run + 1];
    const double share =
        static_cast<double>(base.code_sizes_before[run + 1] - base.code_sizes_before[run]) /
        static_cast<double>(end - start);
    for (std::size_t x = start; x < end; ++x) {
      // The leading '0' is the stream's first bit's to pay for; an empty
      // stream has none.
      if (x == 0 && base.bit_count == 0) {
        continue;
      }
      charges[base.origins.cell[x == 0 ? 0 : x - 1]] += share;
    }
  }
}

std::int64_t round_charge(double charge) {
  // Shares are fractions of small whole numbers: a true half comes out of
  // a sum of them within far less than 1e-9 of it.
  return static_cast<std::int64_t>(charge + 0.5 + 1e-9);
}

}  // namespace advice

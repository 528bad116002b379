// The Elias gamma writer and its reader, side by side so that the two
// read the same code map.

#include <bit>

#include "runcode.h"

namespace runcode {
namespace {

// count_of[v] is the count that codes as v, for the v the map covers; the
// map is a permutation of 1..255, so every such v has one.
constexpr std::array<std::uint32_t, CODE_MAP_SIZE> make_count_of() {
  std::array<std::uint32_t, CODE_MAP_SIZE> count_of{};
  for (std::uint32_t count = 0; count + 1 < CODE_MAP_SIZE; ++count) {
    count_of[code_value(count)] = count;
  }
  return count_of;
}

constexpr std::array<std::uint32_t, CODE_MAP_SIZE> count_of = make_count_of();

// More leading '0's than this give a v of 33 bits or more.
constexpr int MAX_LEADING_ZEROS = 31;

}  // namespace

std::size_t write_gamma_code(std::uint32_t count, char* out) {
  const std::uint32_t v = code_value(count);
  // v >= 1 (code_map's static_assert), so N is well defined.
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

gamma_read read_gamma_code(std::span<const char> codes) {
  gamma_read read;
  auto fail = [&read](decode_status status, std::size_t offset) {
    read.status = status;
    read.offset = offset;
    return read;
  };
  const std::size_t size = codes.size();
  // N '0's, then the top bit of v.
  std::size_t next = 0;
  while (next < size && codes[next] == '0') {
    if (++next > MAX_LEADING_ZEROS) {
      return fail(decode_status::run_too_long, 0);
    }
  }
  const auto n = next;
  if (next == size) {
    return fail(decode_status::truncated_code, 0);
  }
  if (codes[next] != '1') {
    return fail(decode_status::bad_byte, next);
  }
  ++next;
  // The N bits of v below its top bit.
  std::uint64_t v = 1;
  for (std::size_t i = 0; i < n; ++i, ++next) {
    if (next == size) {
      return fail(decode_status::truncated_code, 0);
    }
    if (codes[next] != '0' && codes[next] != '1') {
      return fail(decode_status::bad_byte, next);
    }
    v = v << 1 | static_cast<std::uint64_t>(codes[next] - '0');
  }
  read.count = v < CODE_MAP_SIZE ? count_of[v] : v - 1;
  read.size = next;
  return read;
}

}  // namespace runcode

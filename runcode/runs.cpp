// Splitting the bit stream into runs and coding them, and the way back.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runcode.h"

namespace runcode {

std::size_t encode_runs(std::span<const char> bits, std::span<char> out) {
  assert(out.size() >= max_run_code_size(bits.size()));
  char* next_code = out.data();
  const char* const end = bits.data() + bits.size();
  // The stream is read as if a '0' stood in front of it, so the first run
  // is always one of '0's and the decoder knows every run's value. That
  // extra '0' makes the first run's count its length in the stream.
  const char* run = bits.data();
  char value = '0';
  std::size_t extra = 1;
  for (;;) {
    // The run ends where the other bit value first appears.
    const void* other = std::memchr(run, value == '0' ? '1' : '0', end - run);
    const char* run_end = other != nullptr ? static_cast<const char*>(other) : end;
    const auto length = static_cast<std::uint32_t>(run_end - run + extra);
    next_code += write_gamma_code(length - 1, next_code);
    if (run_end == end) {
      break;
    }
    run = run_end;
    value = *run;
    extra = 0;
  }
  return static_cast<std::size_t>(next_code - out.data());
}

decode_result decode_runs(std::span<const char> codes, std::span<char> out) {
  // count_of[v] is the count that codes as v, for the v the map covers.
  std::array<std::uint32_t, CODE_MAP_SIZE> count_of = {};
  for (std::uint32_t count = 0; count + 1 < CODE_MAP_SIZE; ++count) {
    count_of[code_value(count)] = count;
  }

  decode_result result;
  const std::size_t size = codes.size();
  std::size_t next = 0;
  char value = '0';
  bool first_run = true;
  while (next < size || result.code_count == 0) {
    const std::size_t start = next;
    auto fail = [&](decode_status status, std::size_t offset) {
      result.status = status;
      result.offset = offset;
      return result;
    };
    // N '0's, then the top bit of v.
    int n = 0;
    while (next < size && codes[next] == '0') {
      ++n;
      ++next;
      if (n > 31) {
        return fail(decode_status::run_too_long, start);  // v would not fit 32 bits
      }
    }
    if (next == size) {
      return fail(decode_status::truncated_code, start);
    }
    if (codes[next] != '1') {
      return fail(decode_status::bad_byte, next);
    }
    ++next;
    // The N bits of v below its top bit.
    std::uint64_t v = 1;
    for (int i = 0; i < n; ++i, ++next) {
      if (next == size) {
        return fail(decode_status::truncated_code, start);
      }
      if (codes[next] != '0' && codes[next] != '1') {
        return fail(decode_status::bad_byte, next);
      }
      v = v << 1 | static_cast<std::uint64_t>(codes[next] - '0');
    }
    const std::uint64_t count = v < CODE_MAP_SIZE ? count_of[v] : v - 1;
    // The first run holds the leading '0' that was never in the stream.
    const std::uint64_t length = first_run ? count : count + 1;
    if (length > out.size() - result.bit_count) {
      return fail(decode_status::run_too_long, start);
    }
    std::fill_n(out.data() + result.bit_count, length, value);
    result.bit_count += length;
    ++result.code_count;
    value = value == '0' ? '1' : '0';
    first_run = false;
  }
  return result;
}

}  // namespace runcode

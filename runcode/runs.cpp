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
  // The leading '0' of the format (runcode.h) makes the first run's count
  // its length in the stream.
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
  decode_result result;
  std::size_t next = 0;
  char value = '0';
  bool first_run = true;
  // Even an empty "bits" has a code, the leading '0''s.
  while (next < codes.size() || result.code_count == 0) {
    const gamma_read code = read_gamma_code(codes.subspan(next));
    if (code.status != decode_status::ok) {
      result.status = code.status;
      result.offset = next + code.offset;
      return result;
    }
    // The first run holds the leading '0' that was never in the stream.
    const std::uint64_t length = first_run ? code.count : code.count + 1;
    if (length > out.size() - result.bit_count) {
      result.status = decode_status::run_too_long;
      result.offset = next;
      return result;
    }
    std::fill_n(out.data() + result.bit_count, length, value);
    result.bit_count += length;
    ++result.code_count;
    next += code.size;
    value = value == '0' ? '1' : '0';
    first_run = false;
  }
  return result;
}

code_place find_code(std::span<const char> codes, std::size_t bit) {
  code_place place;
  std::size_t next = 0;
  bool first_run = true;
  for (;;) {
    const gamma_read code = read_gamma_code(codes.subspan(next));
    assert(code.status == decode_status::ok);
    place.first_byte = next;
    place.last_byte = next + code.size - 1;
    place.first_bit += place.bit_count;
    place.bit_count = first_run ? code.count : code.count + 1;
    next += code.size;
    first_run = false;
    if (bit - place.first_bit < place.bit_count || next >= codes.size()) {
      return place;
    }
  }
}

void prefix_code_sizes(std::span<const char> bits, std::span<const std::size_t> cuts,
                       std::span<std::size_t> sizes) {
  assert(sizes.size() == cuts.size());
  // The runs as encode_runs finds them, the first with the leading '0'. A
  // cut at the end of a run or inside it ends the prefix with that run, cut
  // there; the runs before it are coded whole.
  const char* const begin = bits.data();
  const char* const end = begin + bits.size();
  const char* run = begin;
  char value = '0';
  std::size_t extra = 1;
  std::size_t whole_runs = 0;  // the codes of the runs before `run`
  std::size_t i = 0;
  while (i < cuts.size()) {
    const void* other = std::memchr(run, value == '0' ? '1' : '0', end - run);
    const char* run_end = other != nullptr ? static_cast<const char*>(other) : end;
    const auto start = static_cast<std::size_t>(run - begin);
    const auto stop = static_cast<std::size_t>(run_end - begin);
    for (; i < cuts.size() && cuts[i] <= stop; ++i) {
      assert(cuts[i] >= start && (i == 0 || cuts[i] >= cuts[i - 1]));
      const auto count = static_cast<std::uint32_t>(cuts[i] - start + extra - 1);
      sizes[i] = whole_runs + gamma_code_size(count);
    }
    if (run_end == end) {
      break;  // every cut lies at or before the end
    }
    whole_runs += gamma_code_size(static_cast<std::uint32_t>(stop - start + extra - 1));
    run = run_end;
    value = *run;
    extra = 0;
  }
}

}  // namespace runcode

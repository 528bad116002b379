// Splitting the bit stream into runs and coding them, and the way back.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runcode.h"

namespace runcode {
namespace {

// Calls visit(start, stop, extra) for each run of `bits` in order: the run
// is bits[start, stop), and extra is 1 for the first run, which holds the
// leading '0' of the format (docs/format.md) besides, else 0. So the run's count
// is stop - start + extra - 1. An empty stream is one run, of that '0'.
template <typename Visit>
void for_each_run(std::span<const char> bits, Visit visit) {
  const char* const begin = bits.data();
  const char* const end = begin + bits.size();
  const char* run = begin;
  char value = '0';
  std::size_t extra = 1;
  for (;;) {
    // The run ends where the other bit value first appears.
    const void* other = std::memchr(run, value == '0' ? '1' : '0', end - run);
    const char* run_end = other != nullptr ? static_cast<const char*>(other) : end;
    visit(static_cast<std::size_t>(run - begin), static_cast<std::size_t>(run_end - begin), extra);
    if (run_end == end) {
      return;
    }
    run = run_end;
    value = *run;
    extra = 0;
  }
}

}  // namespace

std::size_t encode_runs(std::span<const char> bits, std::span<char> out) {
  assert(out.size() >= max_run_code_size(bits.size()));
  char* next_code = out.data();
  for_each_run(bits, [&next_code](std::size_t start, std::size_t stop, std::size_t extra) {
    next_code += write_gamma_code(static_cast<std::uint32_t>(stop - start + extra - 1), next_code);
  });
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
  // A cut at the end of a run or inside it ends the prefix with that run,
  // cut there; the runs before it are coded whole.
  std::size_t whole_runs = 0;  // the codes of the runs before this one
  std::size_t i = 0;
  for_each_run(bits, [&](std::size_t start, std::size_t stop, std::size_t extra) {
    for (; i < cuts.size() && cuts[i] <= stop; ++i) {
      assert(cuts[i] >= start && (i == 0 || cuts[i] >= cuts[i - 1]));
      sizes[i] =
          whole_runs + gamma_code_size(static_cast<std::uint32_t>(cuts[i] - start + extra - 1));
    }
    whole_runs += gamma_code_size(static_cast<std::uint32_t>(stop - start + extra - 1));
  });
}

}  // namespace runcode

// Fuzz target: the run decoder, two ways.
//
// 1. Any bytes as a run code stream. The decoder must give the status, the
//    offset, the counts and the bits that the fuzz folder's own decoder
//    gives, failures included. Whatever decodes must encode back to the
//    very same bytes, since each stream of codes stands for one bit stream
//    only; and it must decode again into an output of exactly its size, but
//    not into one bit less, where the model says how it fails.
// 2. The same bytes as a bit stream, each byte's low bit a bit, at most a
//    screen's worth: the model's coder writes its codes, and the product
//    must write the same and accept them into an output of just the
//    stream's size, giving the bits back. The sizes that prefix_code_sizes
//    gives for prefixes of it, cut where the input's bytes say, must be
//    those of the model's codes of each prefix; and gamma_code_size, for
//    counts that the input's bytes make, the size of the model's code.
//
// Outputs smaller than their buffer sit at its end, so that a write past
// them runs into the buffer's end, where the address sanitizer sees it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.h"
#include "runcode.h"
#include "scan.h"

namespace {

constexpr std::size_t CAPACITY = scan::MAX_BITS;
static_assert(CAPACITY == model::MAX_BITS);
char bits[CAPACITY];
char expected_bits[CAPACITY];
char codes[runcode::max_run_code_size(CAPACITY)];
char expected_codes[model::MAX_CODES];

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "decode_fuzz: %s\n", what);
    std::abort();
  }
}

model::status status_of(runcode::decode_status status) {
  switch (status) {
    case runcode::decode_status::ok:
      return model::status::ok;
    case runcode::decode_status::bad_byte:
      return model::status::bad_byte;
    case runcode::decode_status::truncated_code:
      return model::status::truncated_code;
    case runcode::decode_status::run_too_long:
      return model::status::run_too_long;
  }
  check(false, "a status that the decoder does not document");
  return model::status::ok;
}

// Decodes `input` into the last `capacity` bytes of `bits`, and the model
// into the same of `expected_bits`, and requires the same result.
runcode::decode_result decode_both(std::span<const char> input, std::size_t capacity) {
  const std::span<char> out(bits + CAPACITY - capacity, capacity);
  const std::span<char> expected_out(expected_bits + CAPACITY - capacity, capacity);
  const runcode::decode_result got = runcode::decode_runs(input, out);
  const model::decoded want = model::decode_runs(input, expected_out);
  check(status_of(got.status) == want.outcome, "status differs from the model's");
  check(got.status == runcode::decode_status::ok || got.offset == want.offset,
        "failure offset differs from the model's");
  check(got.bit_count == want.bit_count, "bit count differs from the model's");
  check(got.code_count == want.code_count, "code count differs from the model's");
  check(std::memcmp(out.data(), expected_out.data(), got.bit_count) == 0,
        "bits differ from the model's");
  return got;
}

// Room for the run code of `count` bits, as encode_runs asks for it, at the
// end of `codes`.
std::span<char> code_room(std::size_t count) {
  const std::size_t room = runcode::max_run_code_size(count);
  return {codes + sizeof codes - room, room};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const char> input(reinterpret_cast<const char*>(data), size);

  const runcode::decode_result result = decode_both(input, CAPACITY);
  if (result.status == runcode::decode_status::ok) {
    const std::span<char> again = code_room(result.bit_count);
    const std::size_t size_again = runcode::encode_runs({bits, result.bit_count}, again);
    check(size_again == size && std::memcmp(again.data(), data, size) == 0,
          "decoded bits encode to another stream");
    decode_both(input, result.bit_count);
    if (result.bit_count > 0) {
      decode_both(input, result.bit_count - 1);
    }
  }

  // The second way: a bit stream of the low bits.
  const std::size_t count = size < CAPACITY ? size : CAPACITY;
  char* const stream = expected_bits;
  for (std::size_t i = 0; i < count; ++i) {
    stream[i] = (data[i] & 1) != 0 ? '1' : '0';
  }
  const std::size_t expected_size = model::encode_runs({stream, count}, expected_codes);
  const std::span<char> written_codes = code_room(count);
  const std::size_t written = runcode::encode_runs({stream, count}, written_codes);
  check(written == expected_size && std::memcmp(written_codes.data(), expected_codes, written) == 0,
        "a bit stream codes otherwise than the model codes it");
  // Into an output of just its size: every stream that fits decodes.
  char* const back_bits = bits + CAPACITY - count;
  const runcode::decode_result back =
      runcode::decode_runs({written_codes.data(), written}, {back_bits, count});
  check(back.status == runcode::decode_status::ok, "a valid stream rejected");
  check(back.bit_count == count && std::memcmp(back_bits, stream, count) == 0,
        "a valid stream decodes to other bits");

  // Up to 16 cuts, each byte's high bits a step forward from the last.
  std::array<std::size_t, 16> cuts;
  std::array<std::size_t, 16> sizes;
  const std::size_t cut_count = size < cuts.size() ? size : cuts.size();
  std::size_t cut = 0;
  for (std::size_t i = 0; i < cut_count; ++i) {
    cut = std::min(count, cut + (data[i] >> 1) * (data[i] >> 1));
    cuts[i] = cut;
  }
  runcode::prefix_code_sizes({stream, count}, {cuts.data(), cut_count}, {sizes.data(), cut_count});
  for (std::size_t i = 0; i < cut_count; ++i) {
    check(sizes[i] == model::encode_runs({stream, cuts[i]}, expected_codes),
          "a prefix's code size differs from the model's");
  }

  // Counts of every size below 2^32 - 1, four bytes each.
  for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const std::uint32_t word = data[i] | std::uint32_t{data[i + 1]} << 8 |
                               std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24;
    const std::uint32_t counted = word >> (data[i] % 32);  // small counts as often as large
    if (counted != UINT32_MAX) {
      check(runcode::gamma_code_size(counted) == model::write_gamma(counted, expected_codes),
            "a gamma code's size differs from the model's");
    }
  }
  return 0;
}

// Fuzz target: any bytes as a run code stream. Decoding must not crash,
// must write no more than its output holds, and whatever decodes must
// encode back to the very same bytes, since each stream of codes stands for
// one bit stream only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runcode.h"
#include "scan.h"

namespace {

constexpr std::size_t CAPACITY = scan::MAX_BITS;
char bits[CAPACITY];
char codes[runcode::max_run_code_size(CAPACITY)];

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "decode_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const char> input(reinterpret_cast<const char*>(data), size);
  const runcode::decode_result result = runcode::decode_runs(input, bits);
  check(result.bit_count <= CAPACITY, "wrote past its output");
  if (result.status != runcode::decode_status::ok) {
    check(result.offset < size || (result.offset == size && size == 0),
          "failure offset outside the stream");
    return 0;
  }
  const std::size_t size_again = runcode::encode_runs({bits, result.bit_count}, codes);
  check(size_again == size && std::memcmp(codes, data, size) == 0,
        "decoded bits encode to another stream");
  return 0;
}

// Fuzz target: any bytes as the colour plane and the character plane: the
// first two bytes, little-endian, say how many of the rest are colours. The whole encoder must end,
// stay within its bounds, and write a stream that decodes and replays back to exactly these planes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encode_screen.h"
#include "verify_screen.h"

namespace {

app::encoded_screen encoded;
scan::bit_stream decoded;
app::verification verified;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "encode_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Either plane may be short, empty or longer than CELL_COUNT. Without
  // the two bytes, both planes are empty.
  const std::size_t header = size < 2 ? size : 2;
  const std::size_t rest = size - header;
  const std::size_t split = header == 2 ? (data[0] | std::size_t{data[1]} << 8) % (rest + 1) : 0;
  const std::span<const std::uint8_t> colors(data + header, split);
  const std::span<const std::uint8_t> screen(data + header + split, rest - split);
  app::encode_screen(colors, screen, encoded);

  check(encoded.bits.size <= scan::MAX_BITS, "more bits than a screen has");
  check(encoded.rle3_size <= runcode::max_run_code_size(encoded.bits.size), "rle3 over its bound");
  app::verify_screen(colors, screen, encoded.rle3_bytes(), decoded, verified);
  check(verified.outcome == app::verdict::match, verified.message);
  check(decoded.size == encoded.bits.size &&
            std::memcmp(decoded.bits.data(), encoded.bits.bits.data(), decoded.size) == 0,
        "rle3 decodes to other bits");
  return 0;
}

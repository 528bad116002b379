// Fuzz target: any bytes as the colour plane and the character plane: the
// first two bytes, little-endian, say how many of the rest are colours.
//
// The whole encoder must end, stay within its bounds, and write exactly the
// "bits", "rle3" and residual map that the fuzz folder's own model writes,
// and mask that map as the model does. The model shares no code with the
// product, so the code that the encoder and the decoder share (the walk,
// the tables, the code map) is held against something other than itself.
// A plane without 0xFF among cells 1 to 999 is scanned along the walk
// tables, any other along computed walks; the seeds hold planes of both
// kinds.
//
// The stream must also decode and replay back to exactly these planes, and
// that check must be sound: the same stream with one bit flipped must not
// pass for them. The report of that match, its figures and both its forms
// of text, must be the model's too. And a pass must keep to the room it is given: one more
// pass, over the character plane as the encoder left it, may change no byte
// of its stream past CELL_COUNT bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.h"
#include "pipeline.h"

namespace {

pipeline::encoded_screen encoded;
model::screen_output expected;
scan::residual_map masked;
std::array<char, model::MAP_SIZE> expected_masked;
scan::bit_stream decoded;
pipeline::verification verified;
pipeline::screen_report report;
model::report expected_report;
std::array<char, pipeline::REPORT_CAPACITY> report_text;
std::array<char, pipeline::REPORT_CAPACITY> expected_text;
std::array<char, pipeline::RLE3_CAPACITY> damaged;
scan::cell_buffer probe_cells;
scan::bit_stream probe;
// What the probe's stream holds before the pass, and past its room after.
constexpr char UNTOUCHED = 'X';
std::array<char, scan::MAX_BITS> untouched;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "encode_fuzz: %s\n", what);
    std::abort();
  }
}

// The report of the match just verified against the model's, figure by
// figure and then as text.
void check_report() {
  pipeline::report_screen(verified, {decoded.bits.data(), decoded.size}, report);
  model::report_screen(expected, expected_report);
  check(report.bits == expected_report.bits && report.codes == expected_report.codes &&
            report.rle3_bits == expected_report.rle3_bits && report.left == expected_report.left,
        "the report's totals differ from the model's");
  for (int k = 1; k <= scan::PASS_COUNT; ++k) {
    const pipeline::pass_report& pass = report.passes[k - 1];
    const model::pass_figures& want = expected_report.passes[k - 1];
    check(pass.pass == k && pass.color_plane == (k <= scan::COLOR_PASS_COUNT) &&
              pass.target == model::pass_target(k) && pass.stride == model::pass_stride(k),
          "the report names a pass otherwise than the model");
    check(pass.bits == want.bits && pass.ones == want.ones,
          "a pass's bits differ from the model's");
    check(pass.rle3_bits == want.rle3_bits, "a pass's rle3_bits differ from the model's");
  }
  for (int i = 0; i < scan::CELL_COUNT; ++i) {
    check(report.pass_map[i / scan::COLUMN_COUNT][i % scan::COLUMN_COUNT] ==
              expected_report.pass_map[i],
          "the pass map differs from the model's");
  }
  const std::size_t text_size = pipeline::format_report_text(report, report_text);
  std::size_t want_size =
      model::format_report_text(expected_report, expected_text.data(), expected_text.size());
  check(text_size == want_size &&
            std::memcmp(report_text.data(), expected_text.data(), want_size) == 0,
        "the report's text differs from the model's");
  const std::size_t json_size = pipeline::format_report_json(report, report_text);
  want_size =
      model::format_report_json(expected_report, expected_text.data(), expected_text.size());
  check(json_size == want_size &&
            std::memcmp(report_text.data(), expected_text.data(), want_size) == 0,
        "the report's JSON differs from the model's");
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
  pipeline::encode_screen(colors, screen, encoded);

  check(encoded.bits.size <= scan::MAX_BITS, "more bits than a screen has");
  check(encoded.rle3_size <= runcode::max_run_code_size(encoded.bits.size), "rle3 over its bound");

  model::encode_screen(colors, screen, expected);
  check(encoded.bits.size == expected.bit_count &&
            std::memcmp(encoded.bits.bits.data(), expected.bits.data(), expected.bit_count) == 0,
        "bits differ from the model's");
  static_assert(scan::RESIDUAL_MAP_SIZE == model::MAP_SIZE);
  check(std::memcmp(encoded.map.data(), expected.map.data(), model::MAP_SIZE) == 0,
        "residual map differs from the model's");
  check(encoded.rle3_size == expected.code_size &&
            std::memcmp(encoded.rle3.data(), expected.codes.data(), expected.code_size) == 0,
        "rle3 differs from the model's");
  masked = encoded.map;
  pipeline::mask_unprintable(masked);
  std::memcpy(expected_masked.data(), expected.map.data(), model::MAP_SIZE);
  model::mask(expected_masked);
  check(std::memcmp(masked.data(), expected_masked.data(), model::MAP_SIZE) == 0,
        "masked map differs from the model's");

  pipeline::verify_screen(colors, screen, encoded.rle3_bytes(), decoded, verified);
  check(verified.outcome == pipeline::verdict::match, verified.message);
  check(decoded.size == encoded.bits.size &&
            std::memcmp(decoded.bits.data(), encoded.bits.bits.data(), decoded.size) == 0,
        "rle3 decodes to other bits");
  check_report();

  // A write past the room is inside the stream's buffer, where the address
  // sanitizer cannot tell it from a good one; the untouched bytes can.
  if (untouched[0] != UNTOUCHED) {
    untouched.fill(UNTOUCHED);
  }
  probe_cells = encoded.cells;
  probe.bits = untouched;
  probe.size = 0;
  scan::scan_plane(probe_cells, scan::MARKER_CODE, scan::strides[0], probe);
  check(probe.size <= scan::CELL_COUNT &&
            std::memcmp(probe.bits.data() + scan::CELL_COUNT, untouched.data(),
                        scan::MAX_BITS - scan::CELL_COUNT) == 0,
        "a pass writes past the room it is given");

  // Only the encoder's own stream codes these planes, so any other fails.
  const std::size_t flip = (size * 7919 + split) % encoded.rle3_size;
  std::memcpy(damaged.data(), encoded.rle3.data(), encoded.rle3_size);
  damaged[flip] = damaged[flip] == '0' ? '1' : '0';
  pipeline::verify_screen(colors, screen, {damaged.data(), encoded.rle3_size}, decoded, verified);
  check(verified.outcome != pipeline::verdict::match, "a damaged rle3 passes the check");
  return 0;
}

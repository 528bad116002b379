// screen-encoder: encodes the screen held by "colors.bin" and "screen.bin"
// in the current folder into "bits" and "rle3", and prints the residual map.
//
// Exit status 0 on success. On any failure, 1, with a message on standard
// error naming the file and the reason; "bits" and "rle3" are then each
// either as they were or complete new files, never a part of one.

#include <cstdint>

#include "encode_screen.h"
#include "files.h"

namespace {

constexpr const char* PROGRAM = "screen-encoder";

struct plane {
  std::array<std::uint8_t, scan::CELL_COUNT> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// Static, since it is large and there is one run per process.
plane colors;
plane screen;
app::encoded_screen encoded;
app::staged_file staged_bits;
app::staged_file staged_rle3;

int fail(const char* what, const char* name, int error) {
  app::discard_file(staged_bits);
  app::discard_file(staged_rle3);
  app::report_error(PROGRAM, what, name, error);
  return 1;
}

// Prints the map on standard output. A terminal would act on the control
// bytes that high cell values print as (218 prints a line feed, 235 an
// escape), so there only printable ASCII is shown and the rest becomes '?'.
// Files and pipes get the map as it is.
int print_residual_map(scan::residual_map& map) {
  if (app::standard_output_is_terminal()) {
    for (std::size_t i = 0; i < map.size(); ++i) {
      const bool line_end = i % (scan::COLUMN_COUNT + 1) == scan::COLUMN_COUNT;
      const auto byte = static_cast<unsigned char>(map[i]);
      if (!line_end && (byte < 0x20 || byte > 0x7E)) {
        map[i] = '?';
      }
    }
  }
  return app::write_standard_output(map);
}

}  // namespace

int main() {
  if (const int error = app::prepare_process(); error != 0) {
    return fail("cannot write", "standard output", error);
  }
  // Both inputs are read before anything is written.
  if (const int error = app::read_file_start("colors.bin", colors.bytes, colors.size)) {
    return fail("cannot read", "colors.bin", error);
  }
  if (const int error = app::read_file_start("screen.bin", screen.bytes, screen.size)) {
    return fail("cannot read", "screen.bin", error);
  }

  // A folder in the way would only show at the rename, after the other
  // file is replaced.
  for (const char* name : {"bits", "rle3"}) {
    if (const int error = app::check_replaceable(name)) {
      return fail("cannot replace", name, error);
    }
  }

  app::encode_screen(colors.view(), screen.view(), encoded);

  if (const int error = app::stage_file("bits", encoded.bit_bytes(), staged_bits)) {
    return fail("cannot write", "bits", error);
  }
  if (const int error = app::stage_file("rle3", encoded.rle3_bytes(), staged_rle3)) {
    return fail("cannot write", "rle3", error);
  }
  if (const int error = print_residual_map(encoded.map)) {
    return fail("cannot write", "standard output", error);
  }
  if (const int error = app::commit_file(staged_bits)) {
    return fail("cannot replace", "bits", error);
  }
  if (const int error = app::commit_file(staged_rle3)) {
    return fail("cannot replace", "rle3", error);
  }
  return 0;
}

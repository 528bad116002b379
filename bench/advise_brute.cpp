// advise-brute: screen-advisor's advice with every what-if coded again by
// encode_screen, the brute force that the runs around the changed bits
// replace; callgrind_advisor.sh counts its instructions beside the
// advisor's. Reads colors.bin and screen.bin in the current folder and
// prints the text advice, which must be the advisor's.

#include <cstdio>

#include "files.h"
#include "pipeline.h"

namespace {

std::array<std::uint8_t, pipeline::ADVICE_READ_SIZE> colors;
std::array<std::uint8_t, pipeline::ADVICE_READ_SIZE> screen;
pipeline::advice_base base;
pipeline::screen_advice advice;
std::array<char, pipeline::advice_capacity(10)> output;

}  // namespace

int main() {
  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  if (files::read_file_start("colors.bin", colors, colors_size) != 0 ||
      files::read_file_start("screen.bin", screen, screen_size) != 0) {
    std::fputs("advise-brute: cannot read colors.bin or screen.bin\n", stderr);
    return 1;
  }
  pipeline::advise_screen({colors.data(), colors_size}, {screen.data(), screen_size}, {}, 10,
                          pipeline::advice_method::reencode, base, advice);
  const std::size_t size = pipeline::format_advice_text(advice, output);
  return files::write_standard_output({output.data(), size}, files::output_mode::text) == 0 ? 0 : 1;
}

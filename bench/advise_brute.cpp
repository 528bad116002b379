// advise-brute: screen-advisor's advice with every what-if coded again by
// encode_screen, the brute force that the runs around the changed bits
// replace; callgrind_advisor.sh counts its instructions beside the
// advisor's. Reads colors.bin and screen.bin in the current folder and
// prints the text advice, which must be the advisor's.

#include <cstdio>

#include "advice.h"
#include "files.h"

namespace {

std::array<std::uint8_t, advice::ADVICE_READ_SIZE> colors;
std::array<std::uint8_t, advice::ADVICE_READ_SIZE> screen;
advice::advice_base base;
advice::what_if_scratch scratch;
advice::screen_advice advised;
std::array<char, advice::advice_capacity(10)> output;

}  // namespace

int main() {
  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  if (files::read_file_start("colors.bin", colors, colors_size) != 0 ||
      files::read_file_start("screen.bin", screen, screen_size) != 0) {
    std::fputs("advise-brute: cannot read colors.bin or screen.bin\n", stderr);
    return 1;
  }
  advice::advice_request request;
  request.method = advice::advice_method::reencode;
  advice::advise_screen(
      advice::files_of({colors.data(), colors_size}, {screen.data(), screen_size}), request, base,
      scratch, advised);
  const std::size_t size = advice::format_advice_text(advised, output);
  return files::write_standard_output({output.data(), size}, files::output_mode::text) == 0 ? 0 : 1;
}

// editor-loop: the screen editor's whole update after a stroke, natively,
// for bench/editor_bench.js to hold the WebAssembly module against: for
// each screen given, N rounds of setting the screen, the whole advice as
// JSON (ten entries a list), one cell's 16 what-ifs and the encoding.
// Prints the mean milliseconds a round, one line a screen.
//
// Usage: editor-loop N FOLDER...

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor_api.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<char> text(EDITOR_TRANSFER_SIZE);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: editor-loop N FOLDER...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string colors = read_file(std::string(argv[i]) + "/colors.bin");
    const std::string screen = read_file(std::string(argv[i]) + "/screen.bin");
    const auto start = std::chrono::steady_clock::now();
    std::size_t kept = 0;
    for (int round = 0; round < rounds; ++round) {
      editor_set_screen(reinterpret_cast<const std::uint8_t*>(colors.data()), colors.size(),
                        colors.size(), reinterpret_cast<const std::uint8_t*>(screen.data()),
                        screen.size(), screen.size());
      kept += editor_advise(10, 0, 0, text.data(), text.size());
      std::uint32_t sizes[EDITOR_COLORS];
      std::uint8_t keeps[EDITOR_COLORS];
      editor_cell_what_ifs(452, sizes, keeps);
      kept += editor_encode_rle3(text.data(), text.size());
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%s %.3f %zu\n", argv[i], took.count() / rounds, kept);
  }
  return 0;
}

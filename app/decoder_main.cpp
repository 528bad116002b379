// screen-decoder: proves that "rle3" in the current folder codes the screen
// of "colors.bin" and "screen.bin", by decoding it and replaying the passes.
// With --bits it only decodes "rle3" and writes the bit stream to standard
// output; --help and --version print the usage text and the version. It
// changes no file.
//
// Exit status: 0 for a match (or the bits, help or version written), 1 for a
// mismatch, 2 for a malformed or unreadable input, a wrong command line or
// a failing standard output.

#include <cstdio>
#include <cstring>

#include "pipeline.h"
#include "files.h"

namespace {

constexpr const char* PROGRAM = "screen-decoder";
// The project's version, handed in by the build.
constexpr const char* VERSION = SCREEN_ENCODER_VERSION;
constexpr int MISMATCH = 1;
constexpr int TROUBLE = 2;

constexpr char USAGE[] = "usage: screen-decoder [--bits | --help | --version]";
// What --help prints after the usage line: its line end, a blank line, the rest.
constexpr char HELP[] =
    "\n\n"
    "Checks that rle3 in the current folder codes the screen held by colors.bin\n"
    "and screen.bin: decodes rle3, replays the encoder's passes and compares\n"
    "what they rebuild with the two planes. It changes no file.\n"
    "\n"
    "  --bits     only decode rle3 and write its bit stream to standard output\n"
    "  --help     print this text\n"
    "  --version  print the program's name and version\n"
    "\n"
    "Exit status: 0 for a match (or the text asked for), 1 for a mismatch,\n"
    "2 for a malformed or unreadable input, a wrong command line or a failing\n"
    "standard output.\n"
    "Byte offsets, cells, rows and columns in messages count from 0.\n";

enum class command { verify, bits_only, help, version, wrong };

command parse_command_line(int argc, char** argv) {
  if (argc == 1) {
    return command::verify;
  }
  if (argc == 2) {
    const struct {
      const char* option;
      command meaning;
    } options[] = {
        {"--bits", command::bits_only},
        {"--help", command::help},
        {"--version", command::version},
    };
    for (const auto& o : options) {
      if (std::strcmp(argv[1], o.option) == 0) {
        return o.meaning;
      }
    }
  }
  return command::wrong;
}

// The longest "rle3" the encoder writes; one byte more tells a longer file.
constexpr std::size_t RLE3_LIMIT = pipeline::RLE3_CAPACITY;

std::array<std::uint8_t, scan::CELL_COUNT> colors;
std::array<std::uint8_t, scan::CELL_COUNT> screen;
std::array<std::uint8_t, RLE3_LIMIT + 1> rle3;
scan::bit_stream bits;
pipeline::verification result;

int read_input(const char* name, std::span<std::uint8_t> buffer, std::size_t& size) {
  if (const int error = files::read_file_start(name, buffer, size)) {
    files::report_error(PROGRAM, "cannot read", name, error);
    return TROUBLE;
  }
  return 0;
}

int write_output(std::span<const char> bytes, files::output_mode mode) {
  if (const int error = files::write_standard_output(bytes, mode)) {
    files::report_error(PROGRAM, "cannot write", "standard output", error);
    return TROUBLE;
  }
  return 0;
}

std::span<const char> rle3_view(std::size_t size) {
  return {reinterpret_cast<const char*>(rle3.data()), size};
}

int decode_only(std::size_t rle3_size) {
  const runcode::decode_result decoded = pipeline::decode_screen_bits(rle3_view(rle3_size), bits);
  if (decoded.status != runcode::decode_status::ok) {
    char message[128];
    pipeline::describe_decode_failure(decoded, rle3_view(rle3_size), message);
    files::report_message(PROGRAM, message);
    return TROUBLE;
  }
  // The stream as "bits" holds it, with no line end added on any system.
  return write_output({bits.bits.data(), bits.size}, files::output_mode::binary);
}

}  // namespace

int main(int argc, char** argv) {
  const command asked = parse_command_line(argc, argv);
  if (asked == command::wrong) {
    files::report_message(PROGRAM, USAGE);
    return TROUBLE;
  }
  if (const int error = files::prepare_process(); error != 0) {
    files::report_error(PROGRAM, "cannot write", "standard output", error);
    return TROUBLE;
  }
  if (asked == command::help || asked == command::version) {
    char text[sizeof USAGE + sizeof HELP];
    const int length = asked == command::help
                           ? std::snprintf(text, sizeof text, "%s%s", USAGE, HELP)
                           : std::snprintf(text, sizeof text, "%s %s\n", PROGRAM, VERSION);
    return write_output({text, static_cast<std::size_t>(length)}, files::output_mode::text);
  }

  std::size_t rle3_size = 0;
  if (const int status = read_input("rle3", rle3, rle3_size)) {
    return status;
  }
  if (rle3_size > RLE3_LIMIT) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "rle3: byte %zu: longer than the run codes of any screen", RLE3_LIMIT);
    files::report_message(PROGRAM, message);
    return TROUBLE;
  }
  if (asked == command::bits_only) {
    return decode_only(rle3_size);
  }

  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  if (const int status = read_input("colors.bin", colors, colors_size)) {
    return status;
  }
  if (const int status = read_input("screen.bin", screen, screen_size)) {
    return status;
  }
  pipeline::verify_screen({colors.data(), colors_size}, {screen.data(), screen_size},
                     rle3_view(rle3_size), bits, result);
  switch (result.outcome) {
    case pipeline::verdict::malformed:
      files::report_message(PROGRAM, result.message);
      return TROUBLE;
    case pipeline::verdict::mismatch:
      files::report_message(PROGRAM, result.message);
      if (files::stopped_commit_in_folder("bits", "rle3")) {
        files::report_message(PROGRAM,
                              "this folder holds a commit that a stopped screen-encoder began; "
                              "running screen-encoder here finishes it");
      }
      return MISMATCH;
    case pipeline::verdict::match:
      break;
  }
  char line[128];
  const int length = std::snprintf(
      line, sizeof line, "rle3 matches colors.bin and screen.bin: %zu bits in %zu code%s\n",
      result.decoded.bit_count, result.decoded.code_count,
      result.decoded.code_count == 1 ? "" : "s");
  return write_output({line, static_cast<std::size_t>(length)}, files::output_mode::text);
}

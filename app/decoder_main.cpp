// screen-decoder: proves that "rle3" in the current folder codes the screen
// of "colors.bin" and "screen.bin", by decoding it and replaying the passes.
// With --stats (or --stats=json) it then reports what each pass wrote. With
// --bits it only decodes "rle3" and writes the bit stream to standard
// output; --help and --version print the usage text and the version. It
// changes no file.
//
// Exit status: program.h's decoder_status.

#include <cstdio>
#include <string_view>

#include "files.h"
#include "pipeline.h"
#include "program.h"

namespace {

constexpr const char* PROGRAM = "screen-decoder";
// The project's version, handed in by the build.
constexpr const char* VERSION = SCREEN_ENCODER_VERSION;
constexpr int MISMATCH = program::decoder_status::MISMATCH;
constexpr int TROUBLE = program::decoder_status::TROUBLE;

constexpr char USAGE[] = "usage: screen-decoder [--bits | --stats[=json] | --help | --version]";
// What --help prints after the usage line: its line end, a blank line, the rest.
constexpr std::string_view HELP =
    "\n\n"
    "Checks that rle3 in the current folder codes the screen held by colors.bin\n"
    "and screen.bin: decodes rle3, replays the encoder's passes and compares\n"
    "what they rebuild with the two planes. It changes no file.\n"
    "\n"
    "  --bits        only decode rle3 and write its bit stream to standard output\n"
    "  --stats       after a match, report what each pass wrote and adds to rle3,\n"
    "                and the pass that took each colour cell\n"
    "  --stats=json  the same report as one JSON object, without the match line\n"
    "  --help        print this text\n"
    "  --version     print the program's name and version\n"
    "\n"
    "Exit status: 0 for a match (or the text asked for), 1 for a mismatch,\n"
    "2 for a malformed or unreadable input, a wrong command line or a failing\n"
    "standard output.\n"
    "Byte offsets, bits, cells, rows and columns in messages count from 0.\n";

enum class command { verify, bits_only, stats_text, stats_json, help, version, wrong };

struct command_line {
  command asked = command::verify;
  std::string_view first;  // the option given, each a mode of its own
};

bool take_mode(std::string_view argument, std::string_view, command_line& line,
               pipeline::text_builder& problem) {
  if (!line.first.empty()) {
    return line.first == argument ? program::given_twice(problem, argument)
                                  : program::used_together(problem, line.first, argument);
  }
  line.first = argument;
  line.asked = argument == "--bits"         ? command::bits_only
               : argument == "--stats"      ? command::stats_text
               : argument == "--stats=json" ? command::stats_json
               : argument == "--help"       ? command::help
                                            : command::version;
  return true;
}

constexpr program::option<command_line> OPTIONS[] = {
    {"--bits", "", take_mode}, {"--stats", "", take_mode},   {"--stats=json", "", take_mode},
    {"--help", "", take_mode}, {"--version", "", take_mode},
};

bool unexpected(const char* argument, command_line&, pipeline::text_builder& problem) {
  problem.add("unexpected argument '").add(argument).add("'");
  return false;
}

// The command asked for, or command::wrong with the reason in `problem`: the
// first argument that is no option, or the first two options, which cannot
// go together (each option is a mode of its own).
command parse_command_line(int argc, char** argv, pipeline::text_builder& problem) {
  command_line line;
  int options = 0;
  return program::parse_options<command_line>(argc, argv, OPTIONS, false, unexpected, line, options,
                                              problem)
             ? line.asked
             : command::wrong;
}

// The longest "rle3" the encoder writes; one byte more tells a longer file.
constexpr std::size_t RLE3_LIMIT = pipeline::RLE3_CAPACITY;

std::array<std::uint8_t, scan::CELL_COUNT> colors;
std::array<std::uint8_t, scan::CELL_COUNT> screen;
std::array<std::uint8_t, RLE3_LIMIT + 1> rle3;
scan::bit_stream bits;
pipeline::verification result;
pipeline::screen_report report;
std::array<char, pipeline::REPORT_CAPACITY> report_text;

int read_input(const char* name, std::span<std::uint8_t> buffer, std::size_t& size) {
  return program::read_input(PROGRAM, name, buffer, size, TROUBLE);
}

int write_output(std::span<const char> bytes, files::output_mode mode) {
  return program::write_output(PROGRAM, bytes, mode, TROUBLE);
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

// The line that tells of a match, then, for --stats, the report. The JSON
// form stands alone, so that the output is one object.
int write_match(command asked) {
  pipeline::text_builder text(report_text);
  if (asked != command::stats_json) {
    text.add("rle3 matches colors.bin and screen.bin: ")
        .add(static_cast<std::int64_t>(result.decoded.bit_count))
        .add(" bits in ")
        .add(static_cast<std::int64_t>(result.decoded.code_count))
        .add(result.decoded.code_count == 1 ? " code\n" : " codes\n");
  }
  std::size_t size = text.text().size();
  if (asked == command::stats_text || asked == command::stats_json) {
    pipeline::report_screen(result, {bits.bits.data(), bits.size}, report);
    const std::span<char> rest = std::span<char>(report_text).subspan(size);
    size += asked == command::stats_text ? pipeline::format_report_text(report, rest)
                                         : pipeline::format_report_json(report, rest);
  }
  return write_output({report_text.data(), size}, files::output_mode::text);
}

}  // namespace

int main(int argc, char** argv) {
  // One byte kept for the end of the string, past what the builder may fill.
  char problem_text[160] = {};
  pipeline::text_builder problem({problem_text, sizeof problem_text - 1});
  const command asked = parse_command_line(argc, argv, problem);
  if (const int status = program::open_program(
          {PROGRAM, USAGE, HELP, VERSION}, asked != command::wrong, problem_text,
          asked == command::help, asked == command::version, TROUBLE, TROUBLE);
      status != program::GO_ON) {
    return status;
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
      if (files::stopped_commit_in_folder("bits", "rle3", program::PAIR_PROOF)) {
        files::report_message(PROGRAM,
                              "this folder holds a commit that a stopped screen-encoder began; "
                              "running screen-encoder here finishes it");
      }
      return MISMATCH;
    case pipeline::verdict::match:
      break;
  }
  return write_match(asked);
}

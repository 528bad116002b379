// What the three programs share: their exit statuses by meaning, each
// program's stated once here and matched by its man page; the proof of the
// encoder's pair of files; the
// reading of an input and the writing of standard output with the message
// a failure gets; the help and version texts; and the wording of options
// that clash.

#ifndef SCREEN_ENCODER_APP_PROGRAM_H
#define SCREEN_ENCODER_APP_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "files.h"
#include "pipeline.h"
#include "text_builder.h"

namespace program {

// Each program's exit statuses by meaning, stated here once and matched by
// the EXIT STATUS of its man page (program_test.cpp holds the two alike).
namespace encoder_status {
inline constexpr int DONE = 0;    // bits and rle3 written, the map printed
inline constexpr int FAILED = 1;  // an input, an output, standard output or the lock failed
}  // namespace encoder_status
// screen-decoder's, as cmp(1) has them.
namespace decoder_status {
inline constexpr int MATCH = 0;     // rle3 matches the planes, or what was asked is written
inline constexpr int MISMATCH = 1;  // rle3 decodes, but not to the planes
inline constexpr int TROUBLE = 2;   // a malformed or unreadable input, a wrong command line or
                                    // a failing standard output
}  // namespace decoder_status
namespace advisor_status {
inline constexpr int DONE = 0;       // the advice, the help or the version written
inline constexpr int TROUBLE = 1;    // an input that cannot be read, a file or standard
                                     // output that cannot be written
inline constexpr int WRONG_USE = 2;  // a wrong command line
}  // namespace advisor_status

// What the shared steps below return when they succeed: every program's
// first status.
inline constexpr int DONE = 0;

// What proves the encoder's pair, bits and rle3, to the file layer.
inline constexpr files::pair_proof PAIR_PROOF = {pipeline::rle3_codes_bits, scan::MAX_BITS,
                                                 pipeline::RLE3_CAPACITY};

// Reads the start of input `name` as files::read_file_start does (its whole
// size too, when `whole_size` is given); on failure says "cannot read
// NAME: reason". Returns: DONE, or `failure`.
int read_input(const char* program, const char* name, std::span<std::uint8_t> buffer,
               std::size_t& size, int failure, std::size_t* whole_size = nullptr);

// Writes `bytes` to standard output; on failure says "cannot write standard
// output: reason". Returns: DONE, or `failure`.
int write_output(const char* program, std::span<const char> bytes, files::output_mode mode,
                 int failure);

// A program's texts: its name, its usage line, what --help prints after
// it, and its version.
struct program_texts {
  const char* name;
  const char* usage;
  std::string_view help;
  const char* version;
};

// What each program with a command line does first, the one way: a command
// line that `parsed` not says what is wrong (`problem`) and the usage; then
// the process is set up for its I/O (prepare_process; a closed standard
// output is said); then --help (`help`) or --version (`version`) is
// written. Returns: GO_ON where the program goes on to its work, else the
// status to end with: `wrong_use` for the command line, `failure` for the
// rest.
inline constexpr int GO_ON = -1;
int open_program(const program_texts& texts, bool parsed, const char* problem, bool help,
                 bool version, int wrong_use, int failure);

// Writes `usage` and `help` (for --help), or "PROGRAM VERSION" (for
// --version), to standard output. Returns: as write_output.
int write_help_or_version(const char* program, bool help, std::string_view usage,
                          std::string_view help_text, const char* version, int failure);

// One option of a program's command line: its name; what its value is,
// as the words said when it is missing (" needs a number"), or empty for an
// option that takes none; and what takes it into the program's `Line`.
template <class Line>
struct option {
  std::string_view name;
  std::string_view needs;
  bool (*take)(std::string_view argument, std::string_view value, Line& line,
               pipeline::text_builder& problem);
};

// Reads the arguments argv[1] to argv[argc - 1] in order, the programs' one
// way: an argument that names an option goes to its `take`, with its value
// the next argument or what follows '=' ("--top 3", "--top=3"); with
// `dash_dash`, "--" ends the options and every argument after it goes to
// `operand`, as every argument that does not start with '-' does; any
// other is an unknown option. Counts the options in `option_count`.
// Returns: false at the first argument that is wrong, with the reason in
// `problem`.
template <class Line>
bool parse_options(int argc, char** argv, std::span<const option<Line>> options, bool dash_dash,
                   bool (*operand)(const char* argument, Line& line,
                                   pipeline::text_builder& problem),
                   Line& line, int& option_count, pipeline::text_builder& problem) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (dash_dash && !options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !argument.starts_with("-")) {
      if (!operand(argv[i], line, problem)) return false;
      continue;
    }
    ++option_count;
    const option<Line>* found = nullptr;
    std::string_view value;
    for (const option<Line>& o : options) {
      if (argument == o.name) {
        found = &o;
        if (!o.needs.empty()) {  // "--try 1=2"
          if (i + 1 == argc) {
            problem.add(o.name).add(o.needs);
            return false;
          }
          value = argv[++i];
        }
      } else if (!o.needs.empty() && argument.starts_with(o.name) &&
                 argument.size() > o.name.size() && argument[o.name.size()] == '=') {
        found = &o;  // "--try=1=2"
        value = argument.substr(o.name.size() + 1);
      }
      if (found != nullptr) break;
    }
    if (found == nullptr) {
      problem.add("unknown option '").add(argument).add("'");
      return false;
    }
    if (!found->take(argument, value, line, problem)) return false;
  }
  return true;
}

// The programs' one wording of a command line's clashing options, into
// `problem`: "NAME is given twice" (with `hint` after it, as in "; give all
// the codes in one list"), and "FIRST and SECOND cannot be used together".
// Returns: false, for the caller to return.
bool given_twice(pipeline::text_builder& problem, std::string_view name,
                 std::string_view hint = {});
bool used_together(pipeline::text_builder& problem, std::string_view first,
                   std::string_view second);

}  // namespace program

#endif  // SCREEN_ENCODER_APP_PROGRAM_H

// screen-advisor: tells what to change in the screen of "colors.bin" and
// "screen.bin" in the current folder to make its "rle3" smaller: the size
// now, the recolourings and single-cell changes that save the most, and
// what each cell costs, as text, JSON (--json) or an SVG picture (--svg).
// --try works out the advice on the screen with some colours changed. It
// writes no file.
//
// Exit status: 0 when the advice (or the help or version) is written, 1
// when an input cannot be read or standard output cannot be written, 2 for
// a wrong command line.

#include <charconv>
#include <cstdio>
#include <string_view>

#include "advice.h"
#include "files.h"

namespace {

constexpr const char* PROGRAM = "screen-advisor";
// The project's version, handed in by the build.
constexpr const char* VERSION = SCREEN_ENCODER_VERSION;
constexpr int TROUBLE = 1;
constexpr int WRONG_USE = 2;
constexpr std::size_t DEFAULT_TOP = 10;
// Every single-cell change there can be: --top asks for no more.
constexpr std::size_t MAX_TOP = advice::MAX_CELL_CHANGES;
// The top of the heat scale --scale takes at most: more than any charge.
constexpr double MAX_SCALE = 100000;

constexpr char USAGE[] =
    "usage: screen-advisor [--try A=B[,A=B...]] [--top N] [--json | --svg [--scale BITS]] | "
    "--help | --version";
// What --help prints after the usage line: its line end, a blank line, the rest.
constexpr std::string_view HELP =
    "\n\n"
    "Tells what to change in the screen of colors.bin and screen.bin in the\n"
    "current folder to make rle3 smaller, exactly: the size of rle3 now, the\n"
    "recolourings of a whole colour and the changes of single cells that save\n"
    "the most bits, and the cost map, the bits of rle3 charged to each cell.\n"
    "It writes no file.\n"
    "\n"
    "  --try A=B,...  first give every cell of colour value A the colour B (all\n"
    "                 at once; values 0 to 255), report the size before and\n"
    "                 after, and advise on the changed screen\n"
    "  --top N        list the best N of each kind (default 10, at most 16000)\n"
    "  --json         the advice as one JSON object\n"
    "  --svg          the cost map as an SVG picture\n"
    "  --scale BITS   with --svg: the top of the heat scale at BITS, so that two\n"
    "                 pictures on one scale compare by eye\n"
    "  --help         print this text\n"
    "  --version      print the program's name and version\n"
    "\n"
    "Exit status: 0 for the advice (or the text asked for), 1 when an input\n"
    "cannot be read or standard output cannot be written, 2 for a wrong\n"
    "command line. Cells, rows and columns count from 0.\n";

enum class form { text, json, svg, help, version };

struct command_line {
  form output = form::text;
  std::string_view form_option;  // the option that chose the form, if one did
  bool tried = false;
  bool topped = false;
  bool scaled = false;
  std::array<advice::color_change, advice::MAX_TRIED> changes;
  std::size_t change_count = 0;
  std::size_t top = DEFAULT_TOP;
  double scale = 0;  // --scale: the top of the SVG's heat scale, in bits
};

// A whole number from 0 to `most`, all of `text`.
bool parse_number(std::string_view text, std::size_t most, std::size_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end && value <= most;
}

// The list of --try into `line`, or false with the reason in `problem`.
bool parse_changes(std::string_view list, command_line& line, pipeline::text_builder& problem) {
  std::array<bool, 256> named{};
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view change = list.substr(0, comma);
    const std::size_t equals = change.find('=');
    std::size_t from = 0;
    std::size_t to = 0;
    if (equals == std::string_view::npos || !parse_number(change.substr(0, equals), 255, from) ||
        !parse_number(change.substr(equals + 1), 255, to)) {
      problem.add("--try: '")
          .add(change)
          .add("' is no change A=B of two colour values from 0 to 255");
      return false;
    }
    if (named[from]) {
      problem.add("--try: colour ").add(static_cast<std::int64_t>(from)).add(" is changed twice");
      return false;
    }
    named[from] = true;
    line.changes[line.change_count++] = {static_cast<std::uint8_t>(from),
                                         static_cast<std::uint8_t>(to)};
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

// One handler an option: it takes the option's value, if it has one, into
// `line`, or returns false with the reason in `problem`.
using option_handler = bool (*)(std::string_view argument, std::string_view value,
                                command_line& line, pipeline::text_builder& problem);

bool take_form(std::string_view argument, std::string_view, command_line& line,
               pipeline::text_builder& problem) {
  if (!line.form_option.empty()) {
    if (line.form_option == argument) {
      problem.add(argument).add(" is given twice");
    } else {
      problem.add(line.form_option).add(" and ").add(argument).add(" cannot be used together");
    }
    return false;
  }
  line.form_option = argument;
  line.output = argument == "--json"   ? form::json
                : argument == "--svg"  ? form::svg
                : argument == "--help" ? form::help
                                       : form::version;
  return true;
}

bool take_try(std::string_view, std::string_view list, command_line& line,
              pipeline::text_builder& problem) {
  if (line.tried) {
    problem.add("--try is given twice; give all the changes in one list");
    return false;
  }
  line.tried = true;
  return parse_changes(list, line, problem);
}

bool take_top(std::string_view, std::string_view number, command_line& line,
              pipeline::text_builder& problem) {
  if (line.topped) {
    problem.add("--top is given twice");
    return false;
  }
  line.topped = true;
  if (!parse_number(number, MAX_TOP, line.top)) {
    problem.add("--top: '")
        .add(number)
        .add("' is not a number from 0 to ")
        .add(static_cast<std::int64_t>(MAX_TOP));
    return false;
  }
  return true;
}

bool take_scale(std::string_view, std::string_view number, command_line& line,
                pipeline::text_builder& problem) {
  if (line.scaled) {
    problem.add("--scale is given twice");
    return false;
  }
  line.scaled = true;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, line.scale);
  if (number.empty() || error != std::errc() || stop != end || !(line.scale > 0) ||
      line.scale > MAX_SCALE) {
    problem.add("--scale: '")
        .add(number)
        .add("' is not a number of bits above 0 and at most ")
        .add(static_cast<std::int64_t>(MAX_SCALE));
    return false;
  }
  return true;
}

struct option {
  std::string_view name;
  std::string_view needs;  // what its value is, or empty for an option without one
  option_handler handle;
};

constexpr option OPTIONS[] = {
    {"--json", "", take_form},
    {"--svg", "", take_form},
    {"--help", "", take_form},
    {"--version", "", take_form},
    {"--try", " needs a list of changes A=B, as in 14=6", take_try},
    {"--top", " needs a number", take_top},
    {"--scale", " needs a number of bits", take_scale},
};

// The command asked for, or false with the reason in `problem`. --help and
// --version stand alone; --json and --svg exclude each other; --try and
// --top go with either form, --scale with --svg.
bool parse_command_line(int argc, char** argv, command_line& line,
                        pipeline::text_builder& problem) {
  int options = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    ++options;
    const option* found = nullptr;
    std::string_view value;
    for (const option& o : OPTIONS) {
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
                 argument[o.name.size()] == '=') {  // "--try=1=2"
        found = &o;
        value = argument.substr(o.name.size() + 1);
      }
      if (found != nullptr) break;
    }
    if (found == nullptr) {
      problem.add(argument.starts_with("-") ? "unknown option '" : "unexpected argument '")
          .add(argument)
          .add("'");
      return false;
    }
    if (!found->handle(argument, value, line, problem)) {
      return false;
    }
  }
  const bool alone = line.output == form::help || line.output == form::version;
  if (alone && options > 1) {
    problem.add(line.form_option).add(" stands alone: it takes no other option");
    return false;
  }
  if (line.scaled && line.output != form::svg) {
    problem.add("--scale goes with --svg only");
    return false;
  }
  return true;
}

command_line line;
std::array<std::uint8_t, advice::ADVICE_READ_SIZE> colors;
std::array<std::uint8_t, advice::ADVICE_READ_SIZE> screen;
advice::advice_base base;
advice::what_if_scratch scratch;
advice::screen_advice advised;
std::array<char, advice::advice_capacity(MAX_TOP)> output;

int read_input(const char* name, std::span<std::uint8_t> buffer, std::size_t& size,
               std::size_t& whole_size) {
  if (const int error = files::read_file_start(name, buffer, size, &whole_size)) {
    files::report_error(PROGRAM, "cannot read", name, error);
    return TROUBLE;
  }
  return 0;
}

int write_output(std::span<const char> bytes) {
  if (const int error = files::write_standard_output(bytes, files::output_mode::text)) {
    files::report_error(PROGRAM, "cannot write", "standard output", error);
    return TROUBLE;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // One byte kept for the end of the string, past what the builder may fill.
  char problem_text[200] = {};
  pipeline::text_builder problem({problem_text, sizeof problem_text - 1});
  if (!parse_command_line(argc, argv, line, problem)) {
    files::report_message(PROGRAM, problem_text);
    files::report_message(PROGRAM, USAGE);
    return WRONG_USE;
  }
  if (const int error = files::prepare_process(); error != 0) {
    files::report_error(PROGRAM, "cannot write", "standard output", error);
    return TROUBLE;
  }
  if (line.output == form::help || line.output == form::version) {
    pipeline::text_builder text(output);
    if (line.output == form::help) {
      text.add(USAGE).add(HELP);
    } else {
      text.add(PROGRAM).add(" ").add(VERSION).add("\n");
    }
    return write_output(text.text());
  }

  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  std::size_t colors_whole = 0;
  std::size_t screen_whole = 0;
  if (const int status = read_input("colors.bin", colors, colors_size, colors_whole)) {
    return status;
  }
  if (const int status = read_input("screen.bin", screen, screen_size, screen_whole)) {
    return status;
  }
  advice::advise_screen(
      {{colors.data(), colors_size}, {screen.data(), screen_size}, colors_whole, screen_whole},
      {line.changes.data(), line.change_count}, line.top, advice::advice_method::incremental, base,
      scratch, advised);
  const std::size_t size = line.output == form::json ? advice::format_advice_json(advised, output)
                           : line.output == form::svg
                               ? advice::format_advice_svg(advised, output, line.scale)
                               : advice::format_advice_text(advised, output);
  return write_output({output.data(), size});
}

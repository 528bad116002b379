// screen-advisor: tells what to change in the screen of "colors.bin" and
// "screen.bin" in the current folder, or in each folder named, to make its
// "rle3" smaller: the size now, the recolourings, swaps and single-cell
// changes that save the most, and what each cell costs, as text, JSON
// (--json) or an SVG picture (--svg). --try works out the advice on the
// screen with some colours changed, --blank tells which cells show no
// colour, --plan and --optimize carry changes out, and --write-colors
// writes the colour plane they leave; nothing else writes a file.
//
// Exit status: program.h's advisor_status.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "advice.h"
#include "files.h"
#include "program.h"

namespace {

constexpr const char* PROGRAM = "screen-advisor";
// The project's version, handed in by the build.
constexpr const char* VERSION = SCREEN_ENCODER_VERSION;
constexpr int TROUBLE = program::advisor_status::TROUBLE;
constexpr int WRONG_USE = program::advisor_status::WRONG_USE;
constexpr std::size_t DEFAULT_TOP = 10;
// Every single-cell change there can be: --top asks for no more.
constexpr std::size_t MAX_TOP = advice::MAX_CELL_CHANGES;
// The top of the heat scale --scale takes at most: more than any charge.
constexpr double MAX_SCALE = 100000;

constexpr char USAGE[] =
    "usage: screen-advisor [--try A=B|@C=B[,...]] [--blank CODES [--keep-look]] [--plan N | "
    "--optimize] [--top N] [--json | --svg [--scale BITS]] [--write-colors FILE] [FOLDER...] | "
    "--help | --version";
// What --help prints after the usage line: its line end, a blank line, the rest.
constexpr std::string_view HELP =
    "\n\n"
    "Tells what to change in the screen of colors.bin and screen.bin in the\n"
    "current folder to make rle3 smaller, exactly: the size of rle3 now, the\n"
    "recolourings of a whole colour and the changes of single cells that save\n"
    "the most bits, and the cost map, the bits of rle3 charged to each cell.\n"
    "It writes no file but the one --write-colors names.\n"
    "\n"
    "  --try A=B,...  first give every cell of colour value A the colour B (all\n"
    "                 at once; values 0 to 255), and with @C=B cell C (0 to 999)\n"
    "                 the colour B, report the size before and after, and advise\n"
    "                 on the changed screen\n"
    "  --blank CODES  the character codes that draw no ink (as in 32,96-127):\n"
    "                 a change of the colours of such cells only keeps the look\n"
    "  --keep-look    with --blank: only changes that keep the look\n"
    "  --plan N       take the best single change N times, each on the screen\n"
    "                 the ones before left, and advise on the planned screen\n"
    "  --optimize     with --blank: better colours for the blank cells, by a\n"
    "                 local search that ends where no cell, recolouring, swap\n"
    "                 or run of them changed saves a bit\n"
    "  --write-colors FILE  write the colour plane advised on to FILE\n"
    "  --top N        list the best N of each kind (default 10, at most 16000)\n"
    "  --json         the advice as one JSON object\n"
    "  --svg          the cost map as an SVG picture\n"
    "  --scale BITS   with --svg: the top of the heat scale at BITS, so that two\n"
    "                 pictures on one scale compare by eye\n"
    "  --help         print this text\n"
    "  --version      print the program's name and version\n"
    "\n"
    "With folders, each folder's screen in turn, then a summary; -- ends the\n"
    "options, and every argument after it is a folder.\n"
    "\n"
    "Exit status: 0 for the advice (or the text asked for), 1 when an input\n"
    "cannot be read, a file cannot be written or a folder is missing, 2 for a\n"
    "wrong command line. Cells, rows and columns count from 0.\n";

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
  std::array<advice::cell_setting, advice::MAX_TRIED_CELLS> cells;
  std::size_t cell_count = 0;
  bool blank_given = false;
  std::array<bool, 256> blank_codes{};
  bool keep_look = false;
  bool planned = false;
  std::size_t plan = 0;
  bool optimize = false;
  const char* write_colors = nullptr;
  std::vector<const char*> folders;  // as many as are given
};

// A whole number from 0 to `most`, all of `text`.
bool parse_number(std::string_view text, std::size_t most, std::size_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end && value <= most;
}

// The list of --try into `line`, or false with the reason in `problem`.
bool parse_changes(std::string_view list, command_line& line, pipeline::text_builder& problem) {
  advice::try_error error;
  if (advice::parse_try_list(list, line.changes, line.change_count, line.cells, line.cell_count,
                             error)) {
    return true;
  }
  const auto repeated = static_cast<std::int64_t>(error.repeated);
  switch (error.what) {
    case advice::try_error::kind::bad_cell:
      problem.add("--try: '")
          .add(error.item)
          .add("' is no cell change @C=B of a cell from 0 to 999 to a value from 0 to 255");
      break;
    case advice::try_error::kind::set_twice:
      problem.add("--try: cell ").add(repeated).add(" is set twice");
      break;
    case advice::try_error::kind::changed_twice:
      problem.add("--try: colour ").add(repeated).add(" is changed twice");
      break;
    default:
      problem.add("--try: '")
          .add(error.item)
          .add("' is no change A=B of two colour values from 0 to 255");
      break;
  }
  return false;
}

bool take_form(std::string_view argument, std::string_view, command_line& line,
               pipeline::text_builder& problem) {
  if (!line.form_option.empty()) {
    return line.form_option == argument
               ? program::given_twice(problem, argument)
               : program::used_together(problem, line.form_option, argument);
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
    return program::given_twice(problem, "--try", "; give all the changes in one list");
  }
  line.tried = true;
  return parse_changes(list, line, problem);
}

bool take_top(std::string_view, std::string_view number, command_line& line,
              pipeline::text_builder& problem) {
  if (line.topped) {
    return program::given_twice(problem, "--top");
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
    return program::given_twice(problem, "--scale");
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

bool take_blank(std::string_view, std::string_view list, command_line& line,
                pipeline::text_builder& problem) {
  if (line.blank_given) {
    return program::given_twice(problem, "--blank", "; give all the codes in one list");
  }
  line.blank_given = true;
  std::string_view bad;
  if (!advice::parse_blank_codes(list, line.blank_codes, bad)) {
    problem.add("--blank: '")
        .add(bad)
        .add("' is no character code from 0 to 255, nor a range A-B of them");
    return false;
  }
  return true;
}

bool take_keep_look(std::string_view, std::string_view, command_line& line,
                    pipeline::text_builder& problem) {
  if (line.keep_look) {
    return program::given_twice(problem, "--keep-look");
  }
  line.keep_look = true;
  return true;
}

bool take_plan(std::string_view, std::string_view number, command_line& line,
               pipeline::text_builder& problem) {
  if (line.planned) {
    return program::given_twice(problem, "--plan");
  }
  line.planned = true;
  if (!parse_number(number, advice::MAX_PLAN_STEPS, line.plan) || line.plan == 0) {
    problem.add("--plan: '")
        .add(number)
        .add("' is not a number of steps from 1 to ")
        .add(static_cast<std::int64_t>(advice::MAX_PLAN_STEPS));
    return false;
  }
  return true;
}

bool take_optimize(std::string_view, std::string_view, command_line& line,
                   pipeline::text_builder& problem) {
  if (line.optimize) {
    return program::given_twice(problem, "--optimize");
  }
  line.optimize = true;
  return true;
}

bool take_write_colors(std::string_view, std::string_view file, command_line& line,
                       pipeline::text_builder& problem) {
  if (line.write_colors != nullptr) {
    return program::given_twice(problem, "--write-colors");
  }
  if (file.empty()) {
    problem.add("--write-colors needs a file name");
    return false;
  }
  // An option is never taken for the file's name: "--write-colors --json"
  // misses the name. A file whose name starts with '-' is ./-name.
  if (file.starts_with("-")) {
    problem.add("--write-colors needs a file name, not '")
        .add(file)
        .add("' (a file whose name starts with '-' is ./")
        .add(file)
        .add(")");
    return false;
  }
  // The value ends the argument it came from, so it is a whole C string.
  line.write_colors = file.data();
  return true;
}

constexpr program::option<command_line> OPTIONS[] = {
    {"--json", "", take_form},
    {"--svg", "", take_form},
    {"--help", "", take_form},
    {"--version", "", take_form},
    {"--try", " needs a list of changes A=B, as in 14=6", take_try},
    {"--top", " needs a number", take_top},
    {"--scale", " needs a number of bits", take_scale},
    {"--blank", " needs a list of character codes, as in 32 or 32,96-127", take_blank},
    {"--keep-look", "", take_keep_look},
    {"--plan", " needs a number of steps", take_plan},
    {"--optimize", "", take_optimize},
    {"--write-colors", " needs a file name", take_write_colors},
};

// The command asked for, or false with the reason in `problem`. --help and
// --version stand alone; --json and --svg exclude each other; --try and
// --top go with either form, --scale with --svg.
bool parse_command_line(int argc, char** argv, command_line& line,
                        pipeline::text_builder& problem) {
  int options = 0;
  // Every argument that is no option is a folder; "--" ends the options.
  constexpr auto folder = [](const char* argument, command_line& command, pipeline::text_builder&) {
    command.folders.push_back(argument);
    return true;
  };
  if (!program::parse_options<command_line>(argc, argv, OPTIONS, true, folder, line, options,
                                            problem)) {
    return false;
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
  if (line.keep_look && !line.blank_given) {
    problem.add("--keep-look needs --blank, which tells the cells that show no colour");
    return false;
  }
  if (line.optimize && !line.blank_given) {
    problem.add("--optimize needs --blank, which tells the cells whose colours it may change");
    return false;
  }
  if (line.optimize && line.planned) {
    return program::used_together(problem, "--plan", "--optimize");
  }
  if (line.folders.size() > 1 && (line.write_colors != nullptr || line.output == form::svg)) {
    problem.add(line.write_colors != nullptr ? "--write-colors" : "--svg")
        .add(" takes one folder at most");
    return false;
  }
  return true;
}

command_line line;
// With --write-colors colors.bin is read whole up to this size, so that
// the bytes past the cells (a dump's rest) are written back as they were.
constexpr std::size_t WRITE_BACK_SIZE = 65536;
std::array<std::uint8_t, WRITE_BACK_SIZE> colors;
std::array<std::uint8_t, advice::ADVICE_READ_SIZE> screen;
advice::advice_base base;
advice::what_if_scratch scratch;
advice::screen_advice advised;
advice::screen_advice optimized;  // for the summary: what --optimize reaches
std::array<char, advice::advice_capacity(MAX_TOP)> output;

// One line of the summary of many folders.
struct folder_summary {
  std::size_t rle3_bits = 0;
  std::int64_t best = 0;       // the most any listed kind of change saves
  std::int64_t best_look = 0;  // ... of those that keep the look
  std::size_t optimized_bits = 0;
};
std::vector<folder_summary> summaries;  // one a folder, or the current folder's

int read_input(const char* name, std::span<std::uint8_t> buffer, std::size_t& size,
               std::size_t& whole_size) {
  return program::read_input(PROGRAM, name, buffer, size, TROUBLE, &whole_size);
}

int write_output(std::span<const char> bytes) {
  return program::write_output(PROGRAM, bytes, files::output_mode::text, TROUBLE);
}

// `name` in `folder`, or as it is without one.
bool path_in(const char* folder, const char* name, std::span<char> path) {
  pipeline::text_builder text(path.first(path.size() - 1));
  if (folder != nullptr) text.add(folder).add("/");
  text.add(name);
  path[text.text().size()] = '\0';
  return !text.cut();
}

// The request the command line makes.
advice::advice_request request_of(const command_line& command) {
  advice::advice_request request;
  request.tried = {command.changes.data(), command.change_count};
  request.tried_cells = {command.cells.data(), command.cell_count};
  request.top = command.top;
  request.blank_given = command.blank_given;
  request.blank_codes = command.blank_codes;
  request.keep_look = command.keep_look;
  request.plan_steps = command.plan;
  request.optimize = command.optimize;
  return request;
}

// The colour plane advised on, written whole to `file` or not at all; the
// bytes of colors.bin past the cells, which the encoder ignores, kept. A
// 1002-byte colors.bin may start with a 2-byte load address: where the
// advice changes either of those bytes, nothing is written. With folders,
// the file written is named, as it lies in the current folder.
int write_colors(const char* file, std::size_t colors_size, std::size_t colors_whole) {
  char message[512];
  if (colors_whole > colors_size) {
    std::snprintf(message, sizeof message,
                  "cannot write %s: colors.bin holds %zu bytes, more than the %zu kept to write "
                  "back",
                  file, colors_whole, WRITE_BACK_SIZE);
    files::report_message(PROGRAM, message);
    return TROUBLE;
  }
  constexpr std::size_t HEADER = 2;
  if (colors_size == scan::CELL_COUNT + HEADER &&
      (advised.colors[0] != colors[0] || advised.colors[1] != colors[1])) {
    std::snprintf(message, sizeof message,
                  "cannot write %s: colors.bin holds 1002 bytes, whose first 2 may be a load "
                  "address, and the advice changes cell 0 or 1; nothing was written (advise on "
                  "the plane without them: tail -c 1000 colors.bin)",
                  file);
    files::report_message(PROGRAM, message);
    return TROUBLE;
  }
  static std::array<char, WRITE_BACK_SIZE> bytes;
  std::copy(advised.colors.begin(), advised.colors.end(), bytes.begin());
  std::size_t size = advised.colors.size();
  for (std::size_t i = size; i < colors_size; ++i) bytes[size++] = static_cast<char>(colors[i]);
  files::staged_file staged;
  int error = files::check_replaceable(file);
  // What a run killed while it wrote FILE left beside it goes first.
  if (error == 0) files::remove_stopped_stagings(file);
  if (error == 0) {
    error = files::stage_file(file, {bytes.data(), size}, staged, files::attributes_to_keep(file));
  }
  if (error == 0) error = files::commit_file(staged);
  if (error != 0) {
    files::report_error(PROGRAM, "cannot write", file, error);
    return TROUBLE;
  }
  if (!line.folders.empty()) {
    std::snprintf(message, sizeof message, "wrote %s", file);
    files::report_message(PROGRAM, message);
  }
  return program::advisor_status::DONE;
}

// A folder's name in the text form: a control character (a line end, say)
// shown as \u00XX, so that a heading or a summary line stays one line.
void add_folder_name(pipeline::text_builder& text, std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      text.add_byte_escape(static_cast<unsigned char>(c));
    } else {
      text.add({&c, 1});
    }
  }
}

// The advice on the screen in `folder` (the current folder when null),
// written out, and its summary line kept.
int advise_folder(const char* folder, std::size_t index) {
  char colors_name[512];
  char screen_name[512];
  if (!path_in(folder, "colors.bin", colors_name) || !path_in(folder, "screen.bin", screen_name)) {
    files::report_error(PROGRAM, "cannot read", folder, ENAMETOOLONG);
    return TROUBLE;
  }
  std::size_t colors_size = 0;
  std::size_t screen_size = 0;
  std::size_t colors_whole = 0;
  std::size_t screen_whole = 0;
  // Only what is used is read: the bytes the advice keeps, or with
  // --write-colors the whole file to write back.
  const std::size_t colors_kept =
      line.write_colors != nullptr ? WRITE_BACK_SIZE : advice::ADVICE_READ_SIZE;
  if (const int status = read_input(colors_name, std::span(colors).first(colors_kept), colors_size,
                                    colors_whole)) {
    return status;
  }
  if (const int status = read_input(screen_name, screen, screen_size, screen_whole)) {
    return status;
  }
  const advice::screen_files input = {
      {colors.data(), std::min(colors_size, advice::ADVICE_READ_SIZE)},
      {screen.data(), screen_size},
      colors_whole,
      screen_whole};
  const advice::advice_request request = request_of(line);
  advice::advise_screen(input, request, base, scratch, advised);
  folder_summary& summary = summaries[index];
  summary.rle3_bits = advised.rle3_bits;
  summary.best = advice::best_saving(advised, false);
  summary.best_look = advice::best_saving(advised, true);
  if (line.folders.size() > 1 && line.blank_given) {
    advice::advice_request optimizing = request;
    optimizing.plan_steps = 0;
    optimizing.optimize = true;
    advice::advise_screen(input, optimizing, base, scratch, optimized);
    summary.optimized_bits = optimized.rle3_bits;
  }

  std::size_t size = 0;
  if (line.folders.size() > 1 && line.output == form::text) {
    pipeline::text_builder head(output);
    head.add(index == 0 ? "== " : "\n== ");
    add_folder_name(head, folder);
    head.add(" ==\n");
    size = head.text().size();
  } else if (!line.folders.empty() && line.output == form::json) {
    // With folders, an array of one object a folder, however many.
    pipeline::text_builder head(output);
    head.add(index == 0 ? "[\n" : ",\n")
        .add("{\"folder\": ")
        .add_json_string(folder)
        .add(", \"advice\":\n");
    size = head.text().size();
  }
  const std::span<char> rest = std::span<char>(output).subspan(size);
  size += line.output == form::json  ? advice::format_advice_json(advised, rest)
          : line.output == form::svg ? advice::format_advice_svg(advised, rest, line.scale)
                                     : advice::format_advice_text(advised, rest);
  if (!line.folders.empty() && line.output == form::json) {
    pipeline::text_builder tail(std::span<char>(output).subspan(size));
    tail.add("}");
    size += tail.text().size();
  }
  if (const int status = write_output({output.data(), size})) {
    return status;
  }
  if (line.write_colors != nullptr) {
    return write_colors(line.write_colors, colors_size, colors_whole);
  }
  return program::advisor_status::DONE;
}

// The summary of many folders: one line a folder, each written as it is
// made, so that there may be any number of them.
int write_summary() {
  pipeline::text_builder text(output);
  if (line.output == form::json) {
    text.add("\n]\n");
    return write_output(text.text());
  }
  text.add("\nsummary: the size of rle3, and the most one change saves");
  text.add(line.blank_given ? " (look: one that keeps the look; optimized: --optimize's size)\n"
                            : "\n");
  text.add(" rle3_bits  bytes  best");
  text.add(line.blank_given ? "  look  optimized" : "").add("  folder\n");
  if (const int status = write_output(text.text())) {
    return status;
  }
  for (std::size_t i = 0; i < line.folders.size(); ++i) {
    const folder_summary& s = summaries[i];
    pipeline::text_builder row(output);
    row.add_padded(static_cast<std::int64_t>(s.rle3_bits), 10)
        .add_padded(static_cast<std::int64_t>(advice::packed_bytes(s.rle3_bits)), 7)
        .add_padded(s.best, 6);
    if (line.blank_given) {
      row.add_padded(s.best_look, 6).add_padded(static_cast<std::int64_t>(s.optimized_bits), 11);
    }
    row.add("  ");
    add_folder_name(row, line.folders[i]);
    row.add("\n");
    if (const int status = write_output(row.text())) {
      return status;
    }
  }
  return program::advisor_status::DONE;
}

}  // namespace

int main(int argc, char** argv) {
  // One byte kept for the end of the string, past what the builder may fill.
  char problem_text[200] = {};
  pipeline::text_builder problem({problem_text, sizeof problem_text - 1});
  const bool parsed = parse_command_line(argc, argv, line, problem);
  if (const int status = program::open_program({PROGRAM, USAGE, HELP, VERSION}, parsed,
                                               problem_text, line.output == form::help,
                                               line.output == form::version, WRONG_USE, TROUBLE);
      status != program::GO_ON) {
    return status;
  }
  summaries.resize(std::max<std::size_t>(line.folders.size(), 1));
  if (line.folders.empty()) {
    return advise_folder(nullptr, 0);
  }
  // Every folder's screen can be opened before any advice is written.
  for (std::size_t i = 0; i < line.folders.size(); ++i) {
    for (const char* file : {"colors.bin", "screen.bin"}) {
      char name[512];
      std::size_t none = 0;
      if (!path_in(line.folders[i], file, name)) {
        files::report_error(PROGRAM, "cannot read", line.folders[i], ENAMETOOLONG);
        return TROUBLE;
      }
      if (const int error = files::read_file_start(name, {}, none)) {
        files::report_error(PROGRAM, "cannot read", name, error);
        return TROUBLE;
      }
    }
  }
  for (std::size_t i = 0; i < line.folders.size(); ++i) {
    if (const int status = advise_folder(line.folders[i], i)) {
      return status;
    }
  }
  // The JSON's array ends whatever the number of folders; the text's
  // summary follows two or more.
  const bool summed = line.folders.size() > 1 || line.output == form::json;
  return summed ? write_summary() : program::advisor_status::DONE;
}

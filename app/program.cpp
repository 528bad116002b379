// The steps the programs share (program.h).

#include "program.h"

#include <array>

namespace program {

// `failure` comes from the caller because the programs number their failures differently: 1 is
// encoder_status::FAILED, 2 is decoder_status::TROUBLE.
int read_input(const char* program, const char* name, std::span<std::uint8_t> buffer,
               std::size_t& size, int failure, std::size_t* whole_size) {
  if (const int error = files::read_file_start(name, buffer, size, whole_size)) {
    files::report_error(program, "cannot read", name, error);
    return failure;
  }
  return DONE;
}

int write_output(const char* program, std::span<const char> bytes, files::output_mode mode,
                 int failure) {
  if (const int error = files::write_standard_output(bytes, mode)) {
    files::report_error(program, "cannot write", "standard output", error);
    return failure;
  }
  return DONE;
}

int write_help_or_version(const char* program, bool help, std::string_view usage,
                          std::string_view help_text, const char* version, int failure) {
  // Static storage keeps these 8 KiB off the stack, but every call shares them, so two threads
  // must not be here at once.
  static std::array<char, 8192> buffer;
  pipeline::text_builder text(buffer);
  if (help) {
    // Nothing goes between the two, so a line break there has to come from the texts themselves.
    text.add(usage).add(help_text);
  } else {
    text.add(program).add(" ").add(version).add("\n");
  }
  return write_output(program, text.text(), files::output_mode::text, failure);
}

int open_program(const program_texts& texts, bool parsed, const char* problem, bool help,
                 bool version, int wrong_use, int failure) {
  // Comes before prepare_process, so a wrong command line yields `wrong_use` even when standard
  // output is closed.
  if (!parsed) {
    files::report_message(texts.name, problem);
    files::report_message(texts.name, texts.usage);
    return wrong_use;
  }
  // Has to precede the writing below: only then does a closed pipe come back as EPIPE, which
  // write_output can report.
  if (const int error = files::prepare_process(); error != 0) {
    files::report_error(texts.name, "cannot write", "standard output", error);
    return failure;
  }
  // Help wins when both are set.
  if (help || version) {
    return write_help_or_version(texts.name, help, texts.usage, texts.help, texts.version, failure);
  }
  return GO_ON;
}

// The constant false lets an option's `take` end with `return given_twice(...)`, which stops
// parse_options.
bool given_twice(pipeline::text_builder& problem, std::string_view name, std::string_view hint) {
  problem.add(name).add(" is given twice").add(hint);
  return false;
}

bool used_together(pipeline::text_builder& problem, std::string_view first,
                   std::string_view second) {
  problem.add(first).add(" and ").add(second).add(" cannot be used together");
  return false;
}

}  // namespace program

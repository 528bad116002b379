// Test support: runs a built program as a user would, in a folder of its
// own, and captures what it prints.

#ifndef SCREEN_ENCODER_TESTS_RUN_PROGRAM_H
#define SCREEN_ENCODER_TESTS_RUN_PROGRAM_H

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

enum class output_kind {
  file,      // a regular file, as with "> map.txt"
  terminal,  // a pseudo-terminal in raw mode
  full,      // /dev/full: every write fails with ENOSPC
  closed,    // no standard output at all
  blocked,   // a full pipe that nobody reads: a write to it waits for ever
};

struct run_options {
  std::vector<std::string> arguments;
  output_kind output = output_kind::file;
  std::optional<unsigned long> file_size_limit;  // RLIMIT_FSIZE in bytes
  std::optional<mode_t> umask;
  // Called with the program's process id while it runs; the program is
  // waited for after it returns.
  std::function<void(pid_t)> while_running;
};

struct run_result {
  int exit_status = -1;  // -1 when the program did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Runs `program` with `folder` as its working folder.
run_result run_program(const std::string& program, const std::filesystem::path& folder,
                       const run_options& options = {});

// A fresh empty folder, removed with everything in it at the end of the test.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The names in `folder`, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace testing_support

#endif  // SCREEN_ENCODER_TESTS_RUN_PROGRAM_H

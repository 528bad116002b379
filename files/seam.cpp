// The test seam, as a layer of its own between the file layer's logic and
// the system's calls: each call that a test can make fail, or run a hook
// before, goes through here, so that staging, the pair commit and recovery
// read as they run in a program, where every seam is at its default.

#include "changes.h"
#include "faults.h"
#include "platform.h"

namespace files {

injected_faults test_faults;

namespace {

// The injected error, else what `call` returns.
template <typename Call>
int unless_injected(int injected, Call call) {
  return injected != 0 ? injected : call();
}

}  // namespace

void about_to_change() {
  if (test_faults.before_each_change != nullptr) {
    test_faults.before_each_change();
  }
}

int create_new(const char* name, unsigned mode, int& fd) {
  about_to_change();
  return platform::create_new_file(name, mode, fd);
}

int replace(const char* from, const char* to) {
  about_to_change();
  return platform::replace_file(from, to);
}

int remove_name(const char* name) {
  about_to_change();
  return platform::remove_file(name);
}

int link_kept(const char* name, const char* kept) {
  about_to_change();
  return unless_injected(test_faults.backup_error, [&] { return platform::link_file(name, kept); });
}

int open_copy_source(const char* name, int& fd) {
  return unless_injected(test_faults.copy_error,
                         [&] { return platform::open_regular_file(name, false, fd); });
}

int set_copy_mode(int fd, unsigned mode) {
  return unless_injected(test_faults.mode_error, [&] { return platform::set_file_mode(fd, mode); });
}

int replace_second(const char* from, const char* to) {
  if (test_faults.between_replaces != nullptr) {
    test_faults.between_replaces();
  }
  return unless_injected(test_faults.second_replace_error, [&] { return replace(from, to); });
}

int put_back(const char* kept, const char* to) {
  return unless_injected(test_faults.put_back_error, [&] { return replace(kept, to); });
}

int new_back(const char* staged, const char* to) {
  return unless_injected(test_faults.new_back_error, [&] { return replace(staged, to); });
}

int write_some(int fd, const char* bytes, std::size_t size, std::size_t& written) {
  if (test_faults.zero_writes > 0) {
    --test_faults.zero_writes;
    written = 0;
    return 0;
  }
  return platform::write_some(fd, bytes, size, written);
}

int close_written(int fd) {
  const int error = platform::close_file(fd);
  return test_faults.close_error != 0 ? test_faults.close_error : error;
}

platform::liveness process_liveness(long id, unsigned long long start_time) {
  return platform::process_liveness(id, start_time,
                                    test_faults.processes_hidden
                                        ? platform::process_view::running_only
                                        : platform::process_view::all_shown);
}

bool console_event_for_tests() { return platform::console_event_for_tests(); }

}  // namespace files

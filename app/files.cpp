// The file layer's promises, written once over the calls of platform.h:
// whole reads, staged writes, the pair commit and the messages.

#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace app {

injected_faults test_faults;

namespace {

// Holds the events that would end the process while a staged file and its
// name change together, so that the cleanup sees a name only while it names
// a temporary file of ours, never a half-written one or the user's file.
class fatal_events_held {
 public:
  fatal_events_held() { platform::hold_fatal_events(); }
  ~fatal_events_held() { platform::release_fatal_events(); }
  fatal_events_held(const fatal_events_held&) = delete;
  fatal_events_held& operator=(const fatal_events_held&) = delete;
};

// The staged files that an event ending the process must not leave behind.
constexpr int MAX_STAGED = 4;
staged_file* volatile staged_files[MAX_STAGED] = {};

void remember_staged(staged_file& staged) {
  for (staged_file* volatile& slot : staged_files) {
    if (slot == nullptr || slot == &staged) {
      slot = &staged;
      return;
    }
  }
}

void remove_staged_files() {
  for (staged_file* staged : staged_files) {
    if (staged != nullptr && staged->temp_name[0] != '\0') {
      platform::remove_file(staged->temp_name);
    }
  }
}

// Up to this many names are tried beside a file before giving up.
constexpr int NAME_ATTEMPTS = 100;

// Sets `out` to the attempt'th temporary name beside `name`.
int temporary_name(const char* name, int attempt, char (&out)[sizeof staged_file::temp_name]) {
  const int length =
      std::snprintf(out, sizeof out, "%s.tmp%ld-%d", name, platform::process_id(), attempt);
  return length < 0 || static_cast<std::size_t>(length) >= sizeof out ? ENAMETOOLONG : 0;
}

// Makes a fresh temporary name beside `name` with `make` (which fails with
// EEXIST when the name is taken), skipping names that are taken: one left
// over from an earlier run that was killed is never reused or removed.
template <typename Make>
int make_beside(const char* name, char (&made)[sizeof staged_file::temp_name], Make make) {
  int error = EEXIST;
  for (int attempt = 0; error == EEXIST && attempt < NAME_ATTEMPTS; ++attempt) {
    if ((error = temporary_name(name, attempt, made)) == 0) {
      error = make(made);
    }
  }
  if (error != 0) {
    made[0] = '\0';
  }
  return error;
}

int write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (const int error = platform::write_some(fd, bytes.data(), bytes.size(), written)) {
      return error;
    }
    bytes = bytes.subspan(written);
  }
  return 0;
}

void write_standard_error(const char* text) {
  platform::write_standard_error(text, std::strlen(text));
}

}  // namespace

int prepare_process() {
  platform::on_fatal_event(remove_staged_files);
  return platform::prepare_standard_streams();
}

void lock_working_folder() { platform::lock_working_folder(); }

int read_file_start(const char* name, std::span<std::uint8_t> buffer, std::size_t& size) {
  size = 0;
  int fd = -1;
  if (const int error = platform::open_for_reading(name, fd)) {
    return error;
  }
  int error = 0;
  // A pipe or a FIFO may hand over fewer bytes than are coming: only the
  // end of the file ends the read.
  while (size < buffer.size()) {
    std::size_t got = 0;
    if ((error = platform::read_some(fd, buffer.data() + size, buffer.size() - size, got)) != 0 ||
        got == 0) {
      break;
    }
    size += got;
  }
  platform::close_file(fd);
  return error;
}

int stage_file(const char* name, std::span<const char> bytes, staged_file& staged) {
  staged.name = name;
  staged.temp_name[0] = '\0';
  remember_staged(staged);
  int fd = -1;
  {
    const fatal_events_held held;
    char temp_name[sizeof staged.temp_name];
    if (const int error = make_beside(name, temp_name, [&fd](const char* candidate) {
          return platform::create_new_file(candidate, fd);
        })) {
      return error;
    }
    std::memcpy(staged.temp_name, temp_name, sizeof temp_name);
  }
  int error = write_all(fd, bytes);
  // The close reports what a delayed write could not do, on a full disk say.
  int close_error = platform::close_file(fd);
  if (close_error == 0) {
    close_error = test_faults.close_error;
  }
  if (error == 0) {
    error = close_error;
  }
  if (error != 0) {
    discard_file(staged);
  }
  return error;
}

int check_replaceable(const char* name) { return platform::is_folder(name) ? EISDIR : 0; }

int commit_pair(staged_file& first, staged_file& second, const staged_file*& failed) {
  const fatal_events_held held;
  failed = nullptr;

  // The first file's old version, kept under a second name until the second
  // file is in place, so that a failing second replace can put it back.
  char backup[sizeof staged_file::temp_name];
  bool had_old = true;
  const int backup_error = make_beside(first.name, backup, [&first](const char* candidate) {
    return platform::link_file(first.name, candidate);
  });
  if (backup_error == ENOENT) {
    had_old = false;  // putting back means removing the new one
  }

  if (const int error = platform::replace_file(first.temp_name, first.name)) {
    if (backup[0] != '\0') {
      platform::remove_file(backup);
    }
    discard_file(first);
    discard_file(second);
    failed = &first;
    return error;
  }
  first.temp_name[0] = '\0';

  if (test_faults.between_replaces != nullptr) {
    test_faults.between_replaces();
  }
  int error = test_faults.second_replace_error;
  if (error == 0) {
    error = platform::replace_file(second.temp_name, second.name);
  }
  if (error != 0) {
    if (backup[0] != '\0') {
      // Should even this fail, the old file is still there under the backup
      // name, which is why it is not removed then.
      platform::replace_file(backup, first.name);
    } else if (!had_old) {
      platform::remove_file(first.name);
    }
    discard_file(second);
    failed = &second;
    return error;
  }
  second.temp_name[0] = '\0';
  if (backup[0] != '\0') {
    platform::remove_file(backup);
  }
  return 0;
}

void discard_file(staged_file& staged) {
  const fatal_events_held held;
  if (staged.temp_name[0] != '\0') {
    platform::remove_file(staged.temp_name);
    staged.temp_name[0] = '\0';
  }
}

int write_standard_output(std::span<const char> bytes, output_mode mode) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (const int error =
            platform::write_standard_output(bytes.data(), bytes.size(), mode, written)) {
      return error;
    }
    bytes = bytes.subspan(written);
  }
  return 0;
}

bool standard_output_is_terminal() { return platform::standard_output_is_terminal(); }

void report_error(const char* program, const char* what, const char* name, int error) {
  char message[512];
  if (name != nullptr) {
    std::snprintf(message, sizeof message, "%s: %s %s: %s\n", program, what, name,
                  std::strerror(error));
  } else {
    std::snprintf(message, sizeof message, "%s: %s: %s\n", program, what, std::strerror(error));
  }
  write_standard_error(message);
}

void report_message(const char* program, const char* message) {
  write_standard_error(program);
  write_standard_error(": ");
  write_standard_error(message);
  write_standard_error("\n");
}

}  // namespace app

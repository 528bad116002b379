// The file layer's promises, written once over the calls of platform.h:
// whole reads, staged writes, the pair commit and the messages.

#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace files {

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

// The staged files that an event ending the process must not leave behind:
// each is remembered from when it gets its temporary name until it loses it,
// so the cleanup never reads one that is gone.
constexpr int MAX_STAGED = 4;
staged_file* volatile staged_files[MAX_STAGED] = {};

// Requires: fatal events held.
bool remember_staged(staged_file& staged) {
  for (staged_file* volatile& slot : staged_files) {
    if (slot == nullptr || slot == &staged) {
      slot = &staged;
      return true;
    }
  }
  return false;
}

// Empties the temporary name of `staged` and forgets it.
// Requires: fatal events held.
void clear_staged(staged_file& staged) {
  staged.temp_name[0] = '\0';
  for (staged_file* volatile& slot : staged_files) {
    if (slot == &staged) {
      slot = nullptr;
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

// The kinds of name beside a file: a staged new version, and the old
// version kept while a pair is committed. They never share a name, even when
// a staged file has vanished.
constexpr const char* STAGED_TAG = "tmp";
constexpr const char* KEPT_TAG = "old";

// Sets `out` to the attempt'th name of kind `tag` beside `name`.
int name_beside(const char* name, const char* tag, int attempt,
                char (&out)[sizeof staged_file::temp_name]) {
  const int length =
      std::snprintf(out, sizeof out, "%s.%s%ld-%d", name, tag, platform::process_id(), attempt);
  return length < 0 || static_cast<std::size_t>(length) >= sizeof out ? ENAMETOOLONG : 0;
}

// Makes a fresh name of kind `tag` beside `name` with `make` (which fails
// with EEXIST when the name is taken), skipping names that are taken: one
// left over from an earlier run that was killed is never reused or removed.
template <typename Make>
int make_beside(const char* name, const char* tag, char (&made)[sizeof staged_file::temp_name],
                Make make) {
  int error = EEXIST;
  for (int attempt = 0; error == EEXIST && attempt < NAME_ATTEMPTS; ++attempt) {
    if ((error = name_beside(name, tag, attempt, made)) == 0) {
      error = make(made);
    }
  }
  if (error != 0) {
    made[0] = '\0';
  }
  return error;
}

// Writes all of `bytes` to `fd`: a file, standard output or standard error.
int write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (const int error = platform::write_some(fd, bytes.data(), bytes.size(), written)) {
      return error;
    }
    if (written == 0) {
      return EIO;  // a device that takes nothing would be asked for ever
    }
    bytes = bytes.subspan(written);
  }
  return 0;
}

// A failure here goes unreported: there is nowhere left to report it.
void write_standard_error(const char* text) {
  (void)write_all(platform::STANDARD_ERROR, {text, std::strlen(text)});
}

}  // namespace

int prepare_process() {
  platform::on_fatal_event(remove_staged_files);
  return platform::prepare_standard_streams();
}

void lock_working_folder() {
  // Runs take a few milliseconds; a run that holds the folder longer is
  // stuck, or is this run's own wrapper holding the same lock.
  constexpr int PATIENCE_MS = 2000;
  platform::lock_working_folder(PATIENCE_MS);
}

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
  int fd = -1;
  {
    const fatal_events_held held;
    staged.name = name;
    clear_staged(staged);
    if (!remember_staged(staged)) {
      return EMFILE;  // more files staged at once than the cleanup can keep
    }
    char temp_name[sizeof staged.temp_name];
    if (const int error = make_beside(name, STAGED_TAG, temp_name, [&fd](const char* candidate) {
          return platform::create_new_file(candidate, fd);
        })) {
      clear_staged(staged);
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

int check_replaceable(const char* name) { return platform::check_replaceable(name); }

commit_result commit_pair(staged_file& first, staged_file& second) {
  const fatal_events_held held;

  // The first file's old version, kept under a second name until the second
  // file is in place, so that a failing second replace can put it back.
  char backup[sizeof staged_file::temp_name];
  const int backup_error =
      make_beside(first.name, KEPT_TAG, backup, [&first](const char* candidate) {
        return test_faults.backup_error != 0 ? test_faults.backup_error
                                             : platform::link_file(first.name, candidate);
      });
  // With no old file, putting back means removing the new one.
  const bool had_old = backup_error != ENOENT;

  if (const int error = platform::replace_file(first.temp_name, first.name)) {
    if (backup[0] != '\0') {
      platform::remove_file(backup);
    }
    discard_file(first);
    discard_file(second);
    return {error, &first, false};
  }
  clear_staged(first);

  if (test_faults.between_replaces != nullptr) {
    test_faults.between_replaces();
  }
  int error = test_faults.second_replace_error;
  if (error == 0) {
    error = platform::replace_file(second.temp_name, second.name);
  }
  if (error != 0) {
    bool first_left_new = false;
    if (backup[0] != '\0') {
      // Should even this fail, the old file is still there under the backup
      // name, which is why it is not removed then.
      first_left_new = platform::replace_file(backup, first.name) != 0;
    } else if (!had_old) {
      first_left_new = platform::remove_file(first.name) != 0;
    } else {
      first_left_new = true;  // no second name kept the old file
    }
    discard_file(second);
    return {error, &second, first_left_new};
  }
  clear_staged(second);
  if (backup[0] != '\0') {
    platform::remove_file(backup);
  }
  return {};
}

void discard_file(staged_file& staged) {
  const fatal_events_held held;
  if (staged.temp_name[0] != '\0') {
    platform::remove_file(staged.temp_name);
    clear_staged(staged);
  }
}

int write_standard_output(std::span<const char> bytes, output_mode mode) {
  platform::set_standard_output_mode(mode);
  return write_all(platform::STANDARD_OUTPUT, bytes);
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

}  // namespace files

// POSIX file I/O with every result checked.

#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The staged files that a fatal signal must not leave behind. A slot is
// filled before its file is created; the name is cleared once the file is
// renamed or removed, so the handler only ever removes temporary files.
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

extern "C" void remove_staged_and_die(int signal_number) {
  for (staged_file* staged : staged_files) {
    if (staged != nullptr && staged->temp_name[0] != '\0') {
      unlink(staged->temp_name);
    }
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

int write_all(int fd, std::span<const char> bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

void write_standard_error(const char* text) {
  (void)write_all(STDERR_FILENO, {text, std::strlen(text)});
}

}  // namespace

int prepare_process() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored.
    if (signal(signal_number, remove_staged_and_die) == SIG_IGN) {
      signal(signal_number, SIG_IGN);
    }
  }
  for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (!is_open(fd)) {
      const int null_fd = open("/dev/null", O_RDWR);
      if (null_fd != fd && null_fd >= 0) {
        close(null_fd);  // not the lowest free number: leave it be
      }
    }
  }
  return is_open(STDOUT_FILENO) ? 0 : EBADF;
}

int read_file_start(const char* name, std::span<std::uint8_t> buffer, std::size_t& size) {
  size = 0;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  int error = 0;
  while (size < buffer.size()) {
    const ssize_t got = read(fd, buffer.data() + size, buffer.size() - size);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = errno;  // EISDIR for a folder
      break;
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  return error;
}

int stage_file(const char* name, std::span<const char> bytes, staged_file& staged) {
  staged.name = name;
  staged.temp_name[0] = '\0';
  remember_staged(staged);
  // A fresh name that no other file has: O_EXCL refuses one left over from
  // an earlier run that was killed, and the next number is tried.
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::snprintf(staged.temp_name, sizeof staged.temp_name, "%s.tmp%ld-%d", name,
                  static_cast<long>(getpid()), attempt);
    fd = open(staged.temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    const int error = errno;
    staged.temp_name[0] = '\0';
    return error;
  }
  int error = write_all(fd, bytes);
  // close() reports what a delayed write could not do, on a full disk say.
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    discard_file(staged);
  }
  return error;
}

int check_replaceable(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : 0;
}

int commit_file(staged_file& staged) {
  if (staged.temp_name[0] == '\0') {
    return 0;
  }
  if (std::rename(staged.temp_name, staged.name) != 0) {
    const int error = errno;
    discard_file(staged);
    return error;
  }
  staged.temp_name[0] = '\0';
  return 0;
}

void discard_file(staged_file& staged) {
  if (staged.temp_name[0] != '\0') {
    unlink(staged.temp_name);
    staged.temp_name[0] = '\0';
  }
}

int write_standard_output(std::span<const char> bytes) { return write_all(STDOUT_FILENO, bytes); }

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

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

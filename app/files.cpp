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

// The signals whose default action ends the process and that a handler
// can catch: a run stopped by one removes its staged files first.
constexpr int FATAL_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

sigset_t fatal_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : FATAL_SIGNALS) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// Holds the fatal signals back while a staged file and its name change
// together, so that the handler sees a name only while it names the
// temporary file, never a half-written name or one of a file not ours.
class fatal_signals_held {
 public:
  fatal_signals_held() {
    const sigset_t set = fatal_signal_set();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~fatal_signals_held() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  fatal_signals_held(const fatal_signals_held&) = delete;
  fatal_signals_held& operator=(const fatal_signals_held&) = delete;

 private:
  sigset_t saved_;
};

// The staged files that a fatal signal must not leave behind.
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
  // Dies of the signal as it would have, once the handler returns.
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
  struct sigaction cleanup = {};
  cleanup.sa_handler = remove_staged_and_die;
  cleanup.sa_mask = fatal_signal_set();
  for (const int signal_number : FATAL_SIGNALS) {
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored.
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaction(signal_number, &cleanup, nullptr);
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
  int fd = -1;
  {
    const fatal_signals_held held;
    // A fresh name that no other file has: O_EXCL refuses one left over
    // from an earlier run that was killed, and the next number is tried.
    char temp_name[sizeof staged.temp_name];
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      std::snprintf(temp_name, sizeof temp_name, "%s.tmp%ld-%d", name, static_cast<long>(getpid()),
                    attempt);
      fd = open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) {
        break;
      }
    }
    if (fd < 0) {
      return errno;
    }
    std::memcpy(staged.temp_name, temp_name, sizeof temp_name);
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
  const fatal_signals_held held;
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
  const fatal_signals_held held;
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

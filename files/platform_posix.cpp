// The file layer's system calls on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform.h"

namespace files::platform {
namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The signals whose default action does not end the process, and SIGKILL,
// which cannot be caught; every other one ends it, the real-time signals
// included.
constexpr int HARMLESS_SIGNALS[] = {SIGCHLD, SIGCONT, SIGURG,  SIGWINCH, SIGSTOP,
                                    SIGTSTP, SIGTTIN, SIGTTOU, SIGKILL};

bool ends_the_process(int signal_number) {
  for (const int harmless : HARMLESS_SIGNALS) {
    if (signal_number == harmless) {
      return false;
    }
  }
  return true;
}

// Every signal that can be blocked: a hold keeps them all back.
sigset_t every_signal() {
  sigset_t set;
  sigfillset(&set);
  return set;
}

void (*volatile fatal_cleanup)() = nullptr;

extern "C" void clean_up_and_die(int signal_number) {
  if (fatal_cleanup != nullptr) {
    fatal_cleanup();
  }
  // Dies of the signal as it would have, once the handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

int held_depth = 0;
sigset_t mask_before_hold;

}  // namespace

int prepare_standard_streams() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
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

void on_fatal_event(void (*cleanup)()) {
  fatal_cleanup = cleanup;
  struct sigaction action = {};
  action.sa_handler = clean_up_and_die;
  action.sa_mask = every_signal();  // one cleanup at a time, to the end
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored, and one that something else handles (a sanitizer's crash
    // report) stays with it. Numbers that the C library keeps for itself
    // refuse the handler.
    struct sigaction current;
    if (ends_the_process(signal_number) && sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler == SIG_DFL) {
      sigaction(signal_number, &action, nullptr);
    }
  }
}

void console_event_for_tests() {}

void hold_fatal_events() {
  if (held_depth++ == 0) {
    const sigset_t set = every_signal();
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
  }
}

void release_fatal_events() {
  if (--held_depth == 0) {
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
  }
}

int lock_working_folder(int patience_ms, bool& held) {
  held = false;
  // The descriptor stays open, and so the lock held, until the process
  // ends. flock() needs a descriptor open for reading or writing; a folder
  // opens only for reading, which its mode may forbid.
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  constexpr int POLL_MS = 5;
  for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += POLL_MS) {
    // A file system without flock runs unlocked.
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= patience_ms) {
      close(fd);
      return 0;
    }
    usleep(POLL_MS * 1000);
  }
  held = true;
  return 0;
}

int list_folder(void (*visit)(const char* name, void* context), void* context) {
  DIR* folder = opendir(".");
  if (folder == nullptr) {
    return errno;
  }
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      visit(entry->d_name, context);
    }
    errno = 0;
  }
  const int error = errno;
  closedir(folder);
  return error;
}

bool process_is_gone(long id) {
  if (id <= 0 || static_cast<long>(static_cast<pid_t>(id)) != id) {
    return true;  // no process has such an id
  }
  // EPERM: it runs, as another user's.
  return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

bool name_exists(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0;
}

int open_for_reading(const char* name, int& fd) {
  fd = open(name, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? errno : 0;  // a folder opens, and its read gives EISDIR
}

int read_some(int fd, unsigned char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t result = read(fd, buffer, size);
    if (result >= 0) {
      got = static_cast<std::size_t>(result);
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

int create_new_file(const char* name, int& fd) {
  fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd < 0 ? errno : 0;
}

int write_some(int fd, const char* bytes, std::size_t size, std::size_t& written) {
  for (;;) {
    const ssize_t result = write(fd, bytes, size);
    if (result >= 0) {
      written = static_cast<std::size_t>(result);
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

int close_file(int fd) { return close(fd) == 0 ? 0 : errno; }

int check_replaceable(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : 0;
}

int replace_file(const char* from, const char* to) {
  return std::rename(from, to) == 0 ? 0 : errno;
}

int link_file(const char* name, const char* link_name) {
  // Flags 0: a symbolic link gets a second name itself, not its target.
  return linkat(AT_FDCWD, name, AT_FDCWD, link_name, 0) == 0 ? 0 : errno;
}

int remove_file(const char* name) { return unlink(name) == 0 ? 0 : errno; }

long process_id() { return static_cast<long>(getpid()); }

unsigned long long clock_reading() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000000000u +
         static_cast<unsigned long long>(now.tv_nsec);
}

// POSIX line ends are '\n' already: text and binary are the same bytes.
void set_standard_output_mode(bool /*text*/) {}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace files::platform

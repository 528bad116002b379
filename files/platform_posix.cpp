// The file layer's system calls on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "files.h"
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
  const bool output_open = is_open(STDOUT_FILENO);
  // Lowest first, so that each null device takes the number it fills.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!is_open(fd)) {
      const int null_fd = open("/dev/null", O_RDWR);
      if (null_fd != fd && null_fd >= 0) {
        close(null_fd);  // not the lowest free number: leave it be
      }
    }
  }
  return output_open ? 0 : EBADF;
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

bool console_event_for_tests() { return true; }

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

int list_folder(const char* folder_name, void (*visit)(const char* name, void* context),
                void* context) {
  DIR* folder = opendir(folder_name);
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

namespace {

// What /proc/<id>/stat says of process `id`: its state letter and its start
// time, in clock ticks since the boot. Returns: false where it cannot be read.
bool process_status(long id, char& state, unsigned long long& start) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", id);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char text[1024];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) {
    return false;
  }
  text[got] = '\0';
  // The command name, in parentheses, may hold spaces and parentheses
  // itself: the fields start after the last ')'.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr || p[1] != ' ') {
    return false;
  }
  state = p[2];
  p += 3;
  // Fields 4 to 21 come before the start time, the 22nd.
  for (int field = 4; field <= 21; ++field) {
    p = std::strchr(p + 1, ' ');
    if (p == nullptr) {
      return false;
    }
  }
  char* end = nullptr;
  start = std::strtoull(p + 1, &end, 10);
  return end != p + 1;
}

}  // namespace

liveness process_liveness(long id, unsigned long long start_time, process_view view) {
  if (id <= 0 || static_cast<long>(static_cast<pid_t>(id)) != id) {
    return liveness::gone;  // no process has such an id
  }
  char state = 0;
  unsigned long long start = 0;
  if (view == process_view::all_shown && process_status(id, state, start)) {
    // A zombie ran to its end and only waits for its parent to see it;
    // another start time is another process under a reused id.
    const bool gone = state == 'Z' || state == 'X' || (start_time != 0 && start != start_time);
    // Without a start time to hold it to, a process with the id may be
    // the run or another under the id reused.
    return gone ? liveness::gone : start_time != 0 ? liveness::running : liveness::unknown;
  }
  // No /proc, or none for another user's process (hidepid=2): whether a
  // process has the id (EPERM: another user's) is all there is.
  return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH ? liveness::gone
                                                                : liveness::unknown;
}

unsigned long long process_start_time() {
  char state = 0;
  unsigned long long start = 0;
  return process_status(static_cast<long>(getpid()), state, start) ? start : 0;
}

bool is_folder_separator(char c) { return c == '/'; }

bool name_exists(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0;
}

namespace {

// Whether the link `name` may be followed, by the rule of Linux's
// fs.protected_symlinks, kept where the system does not: in a folder that
// all may write but only owners remove from (sticky), a link is followed
// only when it is the running user's own or the folder owner's, so that
// no one can plant one there that leads a run to the user's private files.
bool may_follow(const char* name, const struct stat& link) {
  if (link.st_uid == geteuid()) {
    return true;
  }
  // The folder that holds the link: what comes before its last '/'.
  char folder[PATH_MAX] = ".";
  if (const char* slash = std::strrchr(name, '/')) {
    const auto length = std::max<std::size_t>(static_cast<std::size_t>(slash - name), 1);
    if (length >= sizeof folder) {
      return false;
    }
    std::memcpy(folder, name, length);  // "/" for a link in the root
    folder[length] = '\0';
  }
  struct stat info;
  if (stat(folder, &info) != 0) {
    return false;
  }
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == info.st_uid;
}

}  // namespace

int open_for_reading(const char* name, int& fd) {
  // Without waiting, so that a FIFO with no writer cannot hold the run; the
  // check is on what was opened, so nothing can be swapped in between. A
  // link is looked at before it is followed; in a sticky folder no one else
  // can swap the user's own link for another.
  fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    struct stat link;
    if (lstat(name, &link) != 0) {
      return errno;
    }
    if (S_ISLNK(link.st_mode) && !may_follow(name, link)) {
      return EACCES;
    }
    fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) {
    return errno;
  }
  struct stat info;
  const int error = fstat(fd, &info) != 0   ? errno
                    : S_ISDIR(info.st_mode) ? EISDIR
                    : S_ISREG(info.st_mode) ? 0
                                            : NOT_REGULAR_FILE;
  if (error != 0) {
    close(fd);
    fd = -1;
  }
  return error;
}

int open_regular_file(const char* name, bool own_only, int& fd) {
  // No link is followed and no FIFO waited on: the checks are on what was
  // opened, so nothing can be swapped in between.
  fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return errno;
  }
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (own_only && info.st_uid != geteuid()) {
    error = EPERM;
  }
  if (error != 0) {
    close(fd);
    fd = -1;
  }
  return error;
}

int file_mode(int fd, unsigned& mode) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    return errno;
  }
  mode = static_cast<unsigned>(info.st_mode & 07777);
  return 0;
}

int set_file_mode(int fd, unsigned mode) {
  return fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int file_size(int fd, unsigned long long& size) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    return errno;
  }
  size = static_cast<unsigned long long>(info.st_size);
  return 0;
}

int regular_file_attributes(const char* name, unsigned& mode, long& owner, long& group) {
  struct stat info;
  if (lstat(name, &info) != 0) {
    return errno;
  }
  if (!S_ISREG(info.st_mode)) {
    return EINVAL;
  }
  mode = static_cast<unsigned>(info.st_mode & 07777);
  owner = static_cast<long>(info.st_uid);
  group = static_cast<long>(info.st_gid);
  return 0;
}

void give_owner(int fd, long owner, long group) {
  if (fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
    (void)fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group));
  }
}

bool is_own_regular_file(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

bool is_own_name(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && info.st_uid == geteuid();
}

bool is_own_single_file(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
         info.st_nlink == 1;
}

int copy_link(const char* name, const char* link_name) {
  char target[4096];
  const ssize_t size = readlink(name, target, sizeof target - 1);
  if (size < 0) {
    return errno == EINVAL ? ENOSYS : errno;  // EINVAL: no link, but a file
  }
  target[size] = '\0';
  return symlink(target, link_name) == 0 ? 0 : errno;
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

int create_new_file(const char* name, unsigned mode, int& fd) {
  fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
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

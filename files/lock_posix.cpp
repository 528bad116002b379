// The folder's lock on POSIX systems: a flock(2) on the one lock file that
// every user's runs in the folder share, or, where the file system has no
// flock, the lock file's exclusive creation. A run writes only into a lock
// file it has just created itself; one it finds is opened to be locked and
// read, never written.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "changes.h"
#include "files.h"
#include "platform.h"

namespace files::platform {
namespace {

// The lock file while this process holds it: its descriptor, which holds
// the flock, and its name, removed before the lock is let go. The signal
// cleanup reads both.
volatile sig_atomic_t lock_fd = -1;
char lock_name[LOCK_HOLDER_SIZE] = {};

constexpr int POLL_MS = 5;

// A clock that no change of the system's time moves, in milliseconds: the
// waits are of the time that passes, however long each poll takes.
long long monotonic_ms() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Every user's runs open the lock file to lock it, and no one writes it but
// its creator, through the descriptor of its creation: readable by all,
// writable by none, whatever the umask.
constexpr mode_t LOCK_FILE_MODE = 0444;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `a` and `b` are one file as it was when both were looked at:
// a file closed in between may be removed and its number taken by another.
bool same_version(const struct stat& a, const struct stat& b) {
  return same_file(a, b) && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// True when `name` still names the open file `fd`: a holder removes the
// lock file before it lets the lock go, so a waiter may get the lock of a
// file that no longer has the name.
bool still_named(const char* name, int fd) {
  struct stat named, open_file;
  return lstat(name, &named) == 0 && fstat(fd, &open_file) == 0 && same_file(named, open_file);
}

// Creates the lock file `name` where nothing has the name: a file of this
// run's own from its first moment, and never one that it finds. The umask
// is set aside for the one call, so that the file has its mode from the
// start and no kill leaves one that other users cannot open.
int create_lock_file(const char* name, int& fd) {
  const mode_t umask_before = umask(0);
  fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, LOCK_FILE_MODE);
  const int error = fd < 0 ? errno : 0;
  umask(umask_before);
  return error;
}

// Opens the lock file that stands at `name` to lock and read it. A link is
// not followed (SYMBOLIC_LINK); a folder (EISDIR), a FIFO, a socket or a
// device (NOT_REGULAR_FILE) is no lock file and is not waited on.
int open_lock_file(const char* name, int& fd, struct stat& info) {
  int error = open_regular_file(name, false, fd);
  if (error == 0 && fstat(fd, &info) != 0) {
    error = errno;
    close(fd);
    fd = -1;
  }
  return error == ELOOP                      ? SYMBOLIC_LINK
         : error == EINVAL || error == ENXIO ? NOT_REGULAR_FILE
                                             : error;
}

// The run id that the lock file `fd` holds, into `holder` ("" for none).
void read_holder(int fd, char (&holder)[LOCK_HOLDER_SIZE]) {
  const ssize_t got = pread(fd, holder, LOCK_HOLDER_SIZE - 1, 0);
  holder[got > 0 ? got : 0] = '\0';
}

// The errors of a file system that keeps no flock.
bool no_flock(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

int lock_now(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

// Makes `fd`, named `name`, the lock this process holds, which
// unlock_working_folder() and the signal cleanup let go.
// Requires: fatal events held.
void remember_lock(int fd, const char* name) {
  std::snprintf(lock_name, sizeof lock_name, "%s", name);
  lock_fd = fd;
}

// Takes over the lock file `judged`, open, found at `name`, which no live
// run holds: it is renamed to `takeover_name`, a name of this run's own, so
// that of the runs which judge it at once only the one whose rename moves
// it goes on, and is then removed. A lock file that a new holder made
// between the look and the rename is put back. `judged` stays open
// meanwhile, so that no new lock file can take its inode's number.
// Returns: 0 (the caller tries to create the lock file again), or why the
// file could not be renamed (another user's, in a sticky folder, say).
int take_over(const char* name, const char* takeover_name, int judged) {
  const fatal_events_held held;
  if (std::rename(name, takeover_name) != 0) {
    return errno == ENOENT ? 0 : errno;  // ENOENT: another run took it over first
  }
  struct stat moved, judged_info;
  if (lstat(takeover_name, &moved) == 0 && fstat(judged, &judged_info) == 0 &&
      !same_file(moved, judged_info) && link(takeover_name, name) != 0 && errno != EEXIST) {
    // A file system without hard links: put back by a rename.
    std::rename(takeover_name, name);
  }
  unlink(takeover_name);
  return 0;
}

// The wait for another run's lock: how long it has lasted, and the one
// notice, after LOCK_NOTICE_MS, of who holds it.
class lock_wait {
 public:
  lock_wait(int patience_ms, void (*waiting)(const char* holder))
      : start_ms_(monotonic_ms()), patience_ms_(patience_ms), waiting_(waiting) {}

  int waited() const { return waited_; }

  // Waits one poll, held by `holder` ("" where it cannot be told).
  // Returns: false once the patience is spent.
  bool again(const char* holder) {
    if (waited_ >= patience_ms_) {
      return false;
    }
    if (waited_ >= LOCK_NOTICE_MS && !noticed_) {
      noticed_ = true;
      waiting_(holder);
    }
    usleep(POLL_MS * 1000);
    waited_ = static_cast<int>(monotonic_ms() - start_ms_);
    return true;
  }

 private:
  long long start_ms_;
  int patience_ms_;
  void (*waiting_)(const char* holder);
  int waited_ = 0;  // since start_ms_, as of the last poll
  bool noticed_ = false;
};

// Creates the lock file and holds it: flocked with `by_flock` (or, where
// the file system keeps no flock, or without `by_flock`, held by its
// existence alone), its id written and
// remembered as one step, so that a signal's cleanup removes it whenever it
// stands. Returns: 0 and state.held set; EEXIST where a lock file stands;
// EWOULDBLOCK where another run opened the new file and locked it first;
// or why it could not be created (state.failed says so).
int create_and_hold(const char* name, const char* own_id, bool by_flock, lock_state& state) {
  const fatal_events_held held;
  int fd = -1;
  if (const int error = create_lock_file(name, fd)) {
    if (error != EEXIST) state.failed = lock_step::create;  // the folder may not be written, say
    return error;
  }
  const int lock_error = by_flock ? lock_now(fd) : 0;
  if (lock_error != 0 && !no_flock(lock_error)) {
    close(fd);
    return lock_error;
  }
  state.exclusive = !by_flock || lock_error != 0;
  std::size_t written = 0;
  (void)write_some(fd, own_id, std::strlen(own_id), written);
  remember_lock(fd, name);
  state.held = true;
  return 0;
}

// Opens the lock file that stands at `name`, or, where this user may not
// read it (another user's, made private by an earlier version), waits a
// poll: such a file is waited on as held. Returns: 0; EAGAIN where the
// caller is to look again (the file went meanwhile, or the poll is
// waited); or why it is no lock file, or EACCES once the wait ran out
// (state.failed says so).
int open_standing(const char* name, int& fd, struct stat& info, lock_wait& wait,
                  lock_state& state) {
  const int error = open_lock_file(name, fd, info);
  if (error == ENOENT) {
    return EAGAIN;  // let go since: create it
  }
  if (error == EACCES) {
    state.holder[0] = '\0';
    if (wait.again(state.holder)) return EAGAIN;
  }
  if (error != 0) state.failed = lock_step::open;
  return error;
}

// The holder that the lock file `fd` names, into state.holder where it is
// a live run's (a lock held on a file whose creator is gone is held by a
// run that found it, which the file cannot tell).
holder_state judge_holder(int fd, const lock_calls& calls, lock_state& state) {
  read_holder(fd, state.holder);
  const holder_state holder = calls.holder_is(state.holder);
  if (holder != holder_state::live) state.holder[0] = '\0';
  return holder;
}

// The lock where the file system keeps no flock: the lock file's
// existence. One that no live run holds (its id a gone run's, or none for
// LOCK_NOTICE_MS: its creator writes its id as it creates it, so only a run
// killed in between leaves one) is taken over.
int lock_by_creation(const char* name, const char* takeover_name, const char* own_id,
                     const lock_calls& calls, lock_wait& wait, lock_state& state) {
  struct stat idless = {};
  int idless_since = -1;
  for (;;) {
    int error = create_and_hold(name, own_id, false, state);
    if (error != EEXIST) {
      return error;
    }
    int fd = -1;
    struct stat info;
    error = open_standing(name, fd, info, wait, state);
    if (error == EAGAIN) {
      continue;
    }
    if (error != 0) {
      return error;
    }
    const holder_state holder = judge_holder(fd, calls, state);
    if (holder != holder_state::none) {
      idless_since = -1;
    } else if (idless_since < 0 || !same_version(idless, info)) {
      idless = info;
      idless_since = wait.waited();
    }
    const bool stale =
        holder == holder_state::gone ||
        (holder == holder_state::none && wait.waited() - idless_since >= LOCK_NOTICE_MS);
    if (stale) {
      error = take_over(name, takeover_name, fd);
      close(fd);
      if (error != 0) {
        state.failed = lock_step::take_over;
        return error;
      }
      continue;
    }
    close(fd);
    if (!wait.again(state.holder)) {
      return 0;
    }
  }
}

// The lock by flock(2) on the lock file, whoever made it; where the file
// system turns out to keep no flock, lock_by_creation() instead.
int lock_by_flock(const char* name, const char* takeover_name, const char* own_id,
                  const lock_calls& calls, lock_wait& wait, lock_state& state) {
  for (;;) {
    int error = create_and_hold(name, own_id, true, state);
    if (error == 0) {
      return 0;  // created: the lock is this run's
    }
    if (error != EEXIST && error != EWOULDBLOCK) {
      return error;
    }
    int fd = -1;
    struct stat info;
    error = open_standing(name, fd, info, wait, state);
    if (error == EAGAIN) {
      continue;
    }
    if (error != 0) {
      return error;
    }
    const int lock_error = lock_now(fd);
    if (lock_error == 0) {
      const fatal_events_held held;
      if (still_named(name, fd)) {
        remember_lock(fd, name);
        state.held = true;
        state.holder[0] = '\0';
        return 0;
      }
      close(fd);  // its holder removed it as it let go: the lock is a new file's
      continue;
    }
    if (no_flock(lock_error)) {
      close(fd);
      state.exclusive = true;
      return lock_by_creation(name, takeover_name, own_id, calls, wait, state);
    }
    if (lock_error != EWOULDBLOCK) {
      close(fd);
      state.failed = lock_step::open;
      return lock_error;
    }
    judge_holder(fd, calls, state);
    close(fd);
    if (!wait.again(state.holder)) {
      return 0;
    }
  }
}

}  // namespace

int lock_working_folder(const char* name, const char* takeover_name, const char* own_id,
                        int patience_ms, const lock_calls& calls, lock_state& state) {
  state = {};
  lock_wait wait(patience_ms, calls.waiting);
  return lock_by_flock(name, takeover_name, own_id, calls, wait, state);
}

void unlock_working_folder() {
  // Forgotten first: a signal's cleanup that comes in between must not
  // remove the name again, which by then may be the next holder's file.
  const int fd = lock_fd;
  if (fd < 0) {
    return;
  }
  lock_fd = -1;
  // Removed before it is let go, and only while it is this lock's file:
  // whoever gets the lock of the file afterwards sees that it has lost its
  // name and takes the lock of the next. Another user's lock file in a
  // sticky folder cannot be removed, and stays for the next run to lock.
  if (still_named(lock_name, fd)) {
    unlink(lock_name);
  }
  close(fd);
}

}  // namespace files::platform

// Test support: runs a built program as a user would, in a folder of its
// own, and captures what it prints.

#ifndef SCREEN_ENCODER_TESTS_RUN_PROGRAM_H
#define SCREEN_ENCODER_TESTS_RUN_PROGRAM_H

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_folder.h"

namespace testing_support {

enum class output_kind {
  file,      // a regular file, as with "> map.txt"
  terminal,  // a pseudo-terminal in raw mode
  full,      // /dev/full: every write fails with ENOSPC
  closed,    // no standard output at all
  blocked,   // a full pipe, read only once while_running has returned: a
             // write to it waits until then
  broken,    // a pipe whose reading end is closed, as under "| head -c 0"
};

// A user to run as, instead of this process's.
struct run_as {
  uid_t uid;
  gid_t gid;
};

struct run_options {
  std::vector<std::string> arguments;
  output_kind output = output_kind::file;
  std::optional<unsigned long> file_size_limit;  // RLIMIT_FSIZE in bytes
  std::optional<mode_t> umask;
  std::optional<unsigned long> open_file_limit;  // RLIMIT_NOFILE
  std::optional<run_as> user;                    // needs root
  std::vector<int> ignored_signals;              // set to SIG_IGN, as nohup does
  // Called with the program's process id while it runs; the program is
  // waited for after it returns.
  std::function<void(pid_t)> while_running;
};

// Signals whose default action ends a process and that it can catch, taken
// from Linux's signal(7), not from the programs: the usual ones, the ones
// that crashes and the kernel send, and the first and last real-time ones.
// (The programs ignore SIGPIPE and SIGXFSZ, to report failing writes.)
inline const int FATAL_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1,
                                    SIGUSR2, SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                                    SIGSYS,  SIGTRAP,   SIGABRT,   SIGBUS,  SIGFPE,  SIGILL,
                                    SIGSEGV, SIGSTKFLT, SIGRTMIN,  SIGRTMAX};

// True when this process's runtime handles `signal_number` itself, as a
// sanitizer build does the crash signals: the programs under test, built
// alike, then report the signal their own way and die of it in theirs.
inline bool handled_by_the_runtime(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
         current.sa_handler != SIG_IGN;
}

struct run_result {
  int exit_status = -1;  // -1 when the program did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  std::string out;       // with a blocked output, what came after the filler
  std::string err;
};

// True while process `pid`, a child of this one, has not ended; it is not
// reaped. A wait on a child stops at once when it could not start.
bool still_running(pid_t pid);

// Runs `program` with `folder` as its working folder. As another user, it
// runs a copy in a folder of the test's own that every user can reach, since
// the build folder may lie in one that only this user can (mode 0700).
run_result run_program(const std::string& program, const std::filesystem::path& folder,
                       const run_options& options = {});

}  // namespace testing_support

#endif  // SCREEN_ENCODER_TESTS_RUN_PROGRAM_H

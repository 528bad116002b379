// Running a program under controlled standard streams and limits.

#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

namespace {

// Ends the forked child without returning into the test code. _exit skips exit handlers and stdio
// buffers copied from the parent, which would otherwise run or be flushed twice. Once standard
// error is redirected, the message lands in the captured err.
[[noreturn]] void fail_in_child(const char* what) {
  perror(what);
  _exit(127);
}

// Collects bytes until every writing end is gone, so the caller must first close its own copy of
// that end or this never returns.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return bytes;  // end of file, or EIO once a terminal's last user is gone
    }
  }
}

}  // namespace

// WNOWAIT leaves an ended child for the later waitpid. With WNOHANG, waitid also returns 0 when
// nothing has ended, and only a si_pid of 0 tells that case apart.
bool still_running(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

run_result run_program(const std::string& given_program, const fs::path& folder,
                       const run_options& options) {
  temp_folder capture;
  std::string program = given_program;
  if (options.user) {
    program = (capture.path() / fs::path(given_program).filename()).string();
    fs::copy_file(given_program, program);
    // Another user needs search permission on the folder as well as execute permission on the
    // copy.
    fs::permissions(capture.path(), static_cast<fs::perms>(0755));
    fs::permissions(program, static_cast<fs::perms>(0755));
  }
  const fs::path out_path = capture.path() / "out";
  const fs::path err_path = capture.path() / "err";

  int terminal = -1;
  std::string terminal_name;
  if (options.output == output_kind::terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminal_name = ptsname(terminal);
  }

  int pipe_ends[2] = {-1, -1};
  std::size_t filler_size = 0;
  if (options.output == output_kind::blocked) {
    // Filled to the brim while non-blocking, so the program's first write
    // has to wait.
    if (pipe(pipe_ends) != 0) {
      throw std::runtime_error("no pipe");
    }
    // Non-blocking, the write that finds no room returns -1 and ends the loop instead of hanging.
    // A pipe of 65536 bytes takes 16 writes, leaving filler_size at 65536.
    fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    const char filler[4096] = {};
    for (ssize_t put = 0; (put = write(pipe_ends[1], filler, sizeof filler)) > 0;) {
      filler_size += static_cast<std::size_t>(put);
    }
    // The flag belongs to the open pipe end, which the child shares after fork. Left set, the
    // program's write would fail with EAGAIN instead of waiting.
    fcntl(pipe_ends[1], F_SETFL, 0);
  }

  int broken_pipe[2] = {-1, -1};
  if (options.output == output_kind::broken) {
    if (pipe(broken_pipe) != 0) {
      throw std::runtime_error("no pipe");
    }
    // Closed before fork, so neither process holds a reading end and the program's writes find the
    // pipe broken.
    close(broken_pipe[0]);
  }

  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // execv comes after this, so a relative program path is looked up from `folder`.
    if (chdir(folder.c_str()) != 0) fail_in_child("chdir");
    // Set up before the other streams so that their failures are captured too, and before the
    // change of user, who may not be allowed to create files here.
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) fail_in_child("stderr");
    switch (options.output) {
      case output_kind::file: {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) fail_in_child("stdout");
        break;
      }
      case output_kind::terminal: {
        setsid();
        const int slave = open(terminal_name.c_str(), O_RDWR);
        if (slave < 0) fail_in_child("pty");
        termios mode;
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);  // no "\n" to "\r\n" translation
        tcsetattr(slave, TCSANOW, &mode);
        if (dup2(slave, STDOUT_FILENO) < 0) fail_in_child("stdout");
        close(terminal);
        break;
      }
      case output_kind::full: {
        const int out = open("/dev/full", O_WRONLY);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) fail_in_child("stdout");
        break;
      }
      case output_kind::closed:
        close(STDOUT_FILENO);
        break;
      case output_kind::blocked:
        if (dup2(pipe_ends[1], STDOUT_FILENO) < 0) fail_in_child("stdout");
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        break;
      case output_kind::broken:
        if (dup2(broken_pipe[1], STDOUT_FILENO) < 0) fail_in_child("stdout");
        break;
    }
    // The program gets the three standard streams and nothing else of this
    // process, so that a limit on descriptors counts only its own.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
      close(fd);
    }
    // The program starts with default signal handling whatever this test
    // process has, and a signal that would dump core leaves no core file in
    // its folder.
    sigset_t none;
    // execv keeps the signal mask and ignored signals, so both have to be reset here.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal_number : FATAL_SIGNALS) {
      signal(signal_number, SIG_DFL);
    }
    // After the defaults, so that a signal in both lists ends up ignored.
    for (const int signal_number : options.ignored_signals) {
      signal(signal_number, SIG_IGN);
    }
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit) {
      const rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail_in_child("setrlimit");
    }
    if (options.umask) {
      umask(*options.umask);
    }
    if (options.open_file_limit) {
      const rlimit limit = {*options.open_file_limit, *options.open_file_limit};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) fail_in_child("setrlimit");
    }
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (options.user && (setgroups(0, nullptr) != 0 || setgid(options.user->gid) != 0 ||
                         setuid(options.user->uid) != 0)) {
      fail_in_child("setuid");
    }
    // The pointers refer to strings that stay alive until execv replaces the process; the list
    // must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : options.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    fail_in_child("execv");
  }

  // While this process held a writing end, draining the pipe would never reach its end.
  if (pipe_ends[1] >= 0) {
    close(pipe_ends[1]);  // the read end stays open, and full, until the end
    pipe_ends[1] = -1;
  }
  if (broken_pipe[1] >= 0) {
    close(broken_pipe[1]);
  }
  // Called before any draining, so a blocked program is still waiting on its write during the
  // call.
  if (options.while_running) {
    options.while_running(pid);
  }
  run_result result;
  // Drained before waitpid: a program that prints more than the terminal or pipe can hold would
  // otherwise wait for a reader while this process waits for it.
  if (terminal >= 0) {
    result.out = drain(terminal);  // ends when the child's side closes
    close(terminal);
  }
  if (pipe_ends[0] >= 0) {
    // The filler was written first, so it comes out first: with 65536 bytes of it and 20 from the
    // program, the last 20 remain.
    result.out = drain(pipe_ends[0]).substr(filler_size);  // ends when the program does
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives exit_status 3 and signal 0; death by SIGTERM gives -1 and 15. A failed
  // setup in the child shows as exit status 127.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  for (const int end : pipe_ends) {
    if (end >= 0) {
      close(end);
    }
  }
  // Read only after the wait, when the program has written all it will.
  if (options.output == output_kind::file) {
    result.out = read_file(out_path);
  }
  result.err = read_file(err_path);
  return result;
}

}  // namespace testing_support

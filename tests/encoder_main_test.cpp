// screen-encoder as a user runs it: the files it writes and the map it
// prints on the fixtures, what it does when a file or the console fails,
// and how a run puts right what a stopped one left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "faults.h"
#include "files.h"
#include "pipeline.h"
#include "recovery_support.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_entries;
using testing_support::read_file;
using testing_support::run_options;
using testing_support::run_program;
using testing_support::temp_folder;
using testing_support::write_file;

const fs::path SAMPLE = testing_support::fixture_folder("sample");
const std::string ENCODER = ENCODER_PATH;
const std::string DECODER = DECODER_PATH;

// The id of a process that has ended.
pid_t a_process_that_is_gone() {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  return pid;
}

class EncoderRun : public ::testing::Test {
 protected:
  // Puts the inputs of fixture `name` into the folder.
  void use_fixture(const std::string& name) {
    fs::copy_file(testing_support::fixture_folder(name) / "colors.bin",
                  folder.path() / "colors.bin");
    fs::copy_file(testing_support::fixture_folder(name) / "screen.bin",
                  folder.path() / "screen.bin");
  }

  testing_support::run_result run(const run_options& options = {}) {
    return run_program(ENCODER, folder.path(), options);
  }

  std::string output(const std::string& name) { return read_file(folder.path() / name); }

  // Leaves "bits" and "rle3" from an earlier run, to see whether they survive.
  void leave_old_outputs() {
    write_file(folder.path() / "bits", "old bits");
    write_file(folder.path() / "rle3", "old rle3");
  }

  void expect_old_outputs_and_no_temporary_files() {
    EXPECT_EQ(output("bits"), "old bits");
    EXPECT_EQ(output("rle3"), "old rle3");
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
  }

  temp_folder folder;
};

class EncoderFixture : public EncoderRun,
                       public ::testing::WithParamInterface<testing_support::fixture> {};

TEST_P(EncoderFixture, WritesTheExpectedFilesAndMap) {
  use_fixture(GetParam().name);
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const fs::path expected = GetParam().folder;
  EXPECT_EQ(result.out, read_file(expected / "stdout"));
  EXPECT_EQ(output("bits"), read_file(expected / "bits"));
  EXPECT_EQ(output("rle3"), read_file(expected / "rle3"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncoderFixture,
                         ::testing::ValuesIn(testing_support::all_fixtures()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(EncoderRun, IgnoresItsArguments) {
  use_fixture("sample");
  run_options options;
  options.arguments = {"--help", "-o", "elsewhere", ""};
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, read_file(SAMPLE / "stdout"));
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

TEST_F(EncoderRun, ShowsOnlyPrintableCharactersOnATerminal) {
  use_fixture("high-values");
  run_options options;
  options.output = testing_support::output_kind::terminal;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 0);
  // The masking itself is held against the fuzz model's; here, that the
  // program applies it on a terminal.
  const std::string map = read_file(testing_support::fixture_folder("high-values") / "stdout");
  scan::residual_map masked;
  ASSERT_EQ(map.size(), masked.size());
  std::copy(map.begin(), map.end(), masked.begin());
  pipeline::mask_unprintable(masked);
  const std::string expected(masked.begin(), masked.end());
  ASSERT_NE(expected,
            read_file(testing_support::fixture_folder("high-values") / "stdout"));  // it has some
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("high-values") / "rle3"));
}

TEST_F(EncoderRun, GivesNewFilesThePermissionsOfAPlainCreate) {
  use_fixture("ten-sixes");
  // Inputs that anyone may read and write take nothing away.
  ASSERT_EQ(chmod((folder.path() / "colors.bin").c_str(), 0666), 0);
  ASSERT_EQ(chmod((folder.path() / "screen.bin").c_str(), 0666), 0);
  for (const mode_t mask : {0, 002, 027}) {
    SCOPED_TRACE(mask);
    leave_old_outputs();
    fs::permissions(folder.path() / "bits", fs::perms::owner_read | fs::perms::owner_write);
    run_options options;
    options.umask = mask;
    ASSERT_EQ(run(options).exit_status, 0);
    for (const char* name : {"bits", "rle3"}) {
      struct stat info;
      ASSERT_EQ(stat((folder.path() / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << name;
    }
  }
}

TEST_F(EncoderRun, ReportsAMissingOrUnreadableInputAndWritesNothing) {
  const struct {
    const char* file;
    bool as_folder;
    const char* reason;
  } cases[] = {
      {"colors.bin", false, "No such file or directory"},
      {"screen.bin", false, "No such file or directory"},
      {"colors.bin", true, "Is a directory"},
      {"screen.bin", true, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.reason);
    temp_folder case_folder;
    const fs::path other = c.file == std::string("colors.bin") ? "screen.bin" : "colors.bin";
    write_file(case_folder.path() / other, std::string(1000, '\x05'));
    if (c.as_folder) {
      fs::create_directory(case_folder.path() / c.file);
    }
    const auto result = run_program(ENCODER, case_folder.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              std::string("screen-encoder: cannot read ") + c.file + ": " + c.reason + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(case_folder.path() / "bits"));
    EXPECT_FALSE(fs::exists(case_folder.path() / "rle3"));
  }
}

TEST_F(EncoderRun, KeepsTheOldFilesWhenAWriteFails) {
  use_fixture("sample");  // 4370 bits
  leave_old_outputs();
  run_options options;
  options.file_size_limit = 1000;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-encoder: cannot write bits: File too large\n");
  EXPECT_EQ(result.out, "");
  expect_old_outputs_and_no_temporary_files();
}

TEST_F(EncoderRun, ReportsAFailingStandardOutputAndKeepsTheOldFiles) {
  const struct {
    testing_support::output_kind output;
    const char* reason;
  } cases[] = {
      {testing_support::output_kind::full, "No space left on device"},
      {testing_support::output_kind::closed, "Bad file descriptor"},
  };
  use_fixture("sample");
  leave_old_outputs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    run_options options;
    options.output = c.output;
    const auto result = run(options);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              std::string("screen-encoder: cannot write standard output: ") + c.reason + "\n");
    expect_old_outputs_and_no_temporary_files();
  }
}

TEST_F(EncoderRun, RecoversBeforeItFailsWithStandardOutputClosed) {
  use_fixture("sample");
  const std::string stopped = std::to_string(a_process_that_is_gone()) + "-1-0000000000000abc";
  write_file(folder.path() / "bits", read_file(SAMPLE / "bits"));
  write_file(folder.path() / "rle3", "old rle3");
  write_file(folder.path() / ("rle3.tmp" + stopped), read_file(SAMPLE / "rle3"));
  run_options options;
  options.output = testing_support::output_kind::closed;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-encoder: finished the commit of a run that was stopped: bits and rle3 are "
            "its pair\n"
            "screen-encoder: cannot write standard output: Bad file descriptor\n");
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

TEST_F(EncoderRun, ReportsAnOutputThatCannotBeReplacedBeforeWritingAnything) {
  use_fixture("sample");
  for (const char* name : {"bits", "rle3"}) {
    SCOPED_TRACE(name);
    const char* other = name == std::string("bits") ? "rle3" : "bits";
    fs::remove_all(folder.path() / "bits");
    fs::remove_all(folder.path() / "rle3");
    fs::create_directories(folder.path() / name / "inside");
    write_file(folder.path() / other, "old");
    const auto result = run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              std::string("screen-encoder: cannot replace ") + name + ": Is a directory\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(output(other), "old");
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
  }
}

// Runs the encoder with standard output blocked, so that it waits on
// printing the map with both files staged, and calls `act` once it does.
testing_support::run_result run_held_at_the_map(const fs::path& folder,
                                                std::function<void(pid_t)> act,
                                                run_options options = {}) {
  options.output = testing_support::output_kind::blocked;
  bool staged = false;
  options.while_running = [&](pid_t pid) {
    for (int tries = 0; tries < 3000 && !staged && testing_support::still_running(pid); ++tries) {
      for (const std::string& entry : folder_entries(folder)) {
        staged = staged || entry.starts_with("rle3.tmp");
      }
      usleep(10000);
    }
    act(pid);
  };
  auto result = run_program(ENCODER, folder, options);
  EXPECT_TRUE(staged);
  return result;
}

TEST_F(EncoderRun, LeavesNoTemporaryFileWhenKilled) {
  use_fixture("sample");
  leave_old_outputs();
  for (const int signal_number : testing_support::FATAL_SIGNALS) {
    if (testing_support::handled_by_the_runtime(signal_number)) {
      continue;  // a sanitizer's, in the program as in this test
    }
    SCOPED_TRACE(signal_number);
    const auto result =
        run_held_at_the_map(folder.path(), [&](pid_t pid) { kill(pid, signal_number); });
    EXPECT_EQ(result.signal, signal_number);
    expect_old_outputs_and_no_temporary_files();
  }
}

TEST_F(EncoderRun, KeepsASignalIgnoredThatTheCallerIgnores) {
  use_fixture("sample");
  leave_old_outputs();
  run_options options;
  options.ignored_signals = {SIGHUP, SIGTERM};
  const auto result = run_held_at_the_map(
      folder.path(),
      [](pid_t pid) {
        kill(pid, SIGHUP);
        kill(pid, SIGTERM);
      },
      options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, read_file(SAMPLE / "stdout"));
  EXPECT_EQ(output("bits"), read_file(SAMPLE / "bits"));
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

TEST_F(EncoderRun, PutsTheFirstFileBackWhenTheSecondCannotBeReplaced) {
  use_fixture("sample");
  leave_old_outputs();
  // A folder takes the name "rle3" after the check made before writing.
  const auto result = run_held_at_the_map(folder.path(), [&](pid_t) {
    fs::remove(folder.path() / "rle3");
    fs::create_directories(folder.path() / "rle3" / "inside");
  });
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-encoder: cannot replace rle3: Is a directory\n");
  EXPECT_EQ(output("bits"), "old bits");
  EXPECT_TRUE(fs::is_directory(folder.path() / "rle3" / "inside"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

TEST_F(EncoderRun, ReplacesALinkToAFolderAndLeavesTheFolderAlone) {
  use_fixture("ten-sixes");
  temp_folder elsewhere;
  write_file(elsewhere.path() / "kept", "kept");
  fs::create_directory_symlink(elsewhere.path(), folder.path() / "bits");
  ASSERT_EQ(run().exit_status, 0);
  EXPECT_FALSE(fs::is_symlink(folder.path() / "bits"));
  EXPECT_EQ(output("bits"), read_file(testing_support::fixture_folder("ten-sixes") / "bits"));
  EXPECT_EQ(folder_entries(elsewhere.path()), std::vector<std::string>{"kept"});
}

// Runs as this user, where the test runs as root: no root powers, no access
// to the files root keeps to itself.
std::optional<testing_support::run_as> unprivileged_user() {
  if (geteuid() != 0) {
    return std::nullopt;
  }
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    return std::nullopt;
  }
  return testing_support::run_as{nobody->pw_uid, nobody->pw_gid};
}

// The outputs tell what the inputs hold: they get no permission that either
// input lacks, less the umask as ever.
TEST_F(EncoderRun, GivesTheOutputsNoPermissionThatAnInputLacks) {
  use_fixture("ten-sixes");
  const struct {
    unsigned colors, screen, outputs;
  } cases[] = {{0644, 0644, 0644}, {0600, 0644, 0600}, {0640, 0604, 0600}, {0755, 0775, 0644}};
  run_options options;
  options.umask = 022;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.colors) + " " + std::to_string(c.screen));
    ASSERT_EQ(chmod((folder.path() / "colors.bin").c_str(), c.colors), 0);
    ASSERT_EQ(chmod((folder.path() / "screen.bin").c_str(), c.screen), 0);
    EXPECT_EQ(run(options).exit_status, 0);
    for (const char* name : {"bits", "rle3"}) {
      struct stat info;
      ASSERT_EQ(stat((folder.path() / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.outputs) << name;
    }
  }
}

// Holds the folder's lock as a run of the encoder would: a flock on the
// lock file, which names the holder's run id. Closing `fd` lets it go.
int hold_lock_file(const fs::path& folder, const std::string& holder) {
  const int fd = open((folder / "bits.lock").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(write(fd, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
  return fd;
}

// A run id of this test's process, which runs: the lock file's id names a
// holder only while its run is alive.
std::string live_run_id() { return std::to_string(getpid()) + "-0123456789abcdef"; }

TEST_F(EncoderRun, WaitsForTheRunThatHoldsTheFolderAndSaysWhichAfterASecond) {
  use_fixture("ten-sixes");
  const std::string holder = live_run_id();
  for (const int held_for_ms : {300, 1600}) {
    SCOPED_TRACE(held_for_ms);
    const int held = hold_lock_file(folder.path(), holder);
    run_options options;
    bool waited = false;
    options.while_running = [&](pid_t) {
      usleep(held_for_ms * 1000);
      // Still waiting: it has not read the inputs, let alone written.
      waited = !fs::exists(folder.path() / "bits");
      close(held);
    };
    const auto result = run(options);
    EXPECT_TRUE(waited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, held_for_ms < 1000 ? ""
                                             : "screen-encoder: waiting for run " + holder +
                                                   ", which holds the current folder\n");
    EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
    // The lock file goes with the run that held it last.
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
    fs::remove(folder.path() / "bits");
    fs::remove(folder.path() / "rle3");
  }
}

// A lock file that loses its name while it is held (here another, held,
// takes the name in one step) is no longer the lock: a run waiting on it
// waits on the file that has the name now, which a next run may hold.
TEST_F(EncoderRun, WaitsOnTheLockFileThatHasTheName) {
  use_fixture("ten-sixes");
  const int first = hold_lock_file(folder.path(), "1-1-0000000000000001");
  int next = -1;
  bool waited = false;
  run_options options;
  options.while_running = [&](pid_t) {
    usleep(200000);
    temp_folder aside;
    next = hold_lock_file(aside.path(), "2-1-0000000000000002");
    fs::rename(aside.path() / "bits.lock", folder.path() / "bits.lock");
    close(first);
    usleep(300000);
    waited = !fs::exists(folder.path() / "bits");
    close(next);
  };
  const auto result = run(options);
  EXPECT_TRUE(waited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
}

TEST_F(EncoderRun, GivesUpAfterFiveSecondsOfAHeldLockAndChangesNothing) {
  use_fixture("ten-sixes");
  leave_old_outputs();
  // A holder that wrote its run id is named by it; one whose lock file
  // tells nothing (flock(1) on bits.lock, say), or names a run that is gone
  // (a run that found the lock file of one killed holds it), is another run.
  const struct {
    std::string id, named;
  } cases[] = {{live_run_id(), "run " + live_run_id()},
               {"", "another run"},
               {std::to_string(a_process_that_is_gone()) + "-1-0123456789abcdef", "another run"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const int held = hold_lock_file(folder.path(), c.id);
    const auto start = std::chrono::steady_clock::now();
    const auto result = run();
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    close(held);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "screen-encoder: waiting for " + c.named +
                              ", which holds the current folder\n"
                              "screen-encoder: cannot lock the current folder: " +
                              c.named + " has held bits.lock for 5 seconds; nothing was changed\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(output("bits"), "old bits");
    EXPECT_EQ(output("rle3"), "old rle3");
    // Bounds of sense, not of speed: the wait is five seconds.
    EXPECT_GT(waited.count(), 4.5);
    EXPECT_LT(waited.count(), 8.0);
  }
}

// "flock . screen-encoder" holds the folder itself, which is no lock of the
// encoder's: the run goes on at once.
TEST_F(EncoderRun, RunsUnderAWrapperThatLocksTheFolder) {
  use_fixture("ten-sixes");
  const int held = open(folder.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto result = run();
  close(held);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
}

// What is no lock file at bits.lock is left alone and no run goes on
// without the lock: a link (to a file or to nothing), a folder, a FIFO, a
// socket each fail the run at once, naming the reason.
TEST_F(EncoderRun, FailsWhereSomethingElseStandsAtTheLockFileAndChangesNothing) {
  temp_folder elsewhere;
  write_file(elsewhere.path() / "target", "kept");
  const fs::path lock = folder.path() / "bits.lock";
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string reason;
  } cases[] = {
      {"a link", [&] { fs::create_symlink(elsewhere.path() / "target", lock); },
       "a symbolic link, which is not followed"},
      {"a dangling link", [&] { fs::create_symlink(elsewhere.path() / "none", lock); },
       "a symbolic link, which is not followed"},
      {"a folder", [&] { fs::create_directory(lock); }, "Is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); },
       "not a regular file (a FIFO, a socket or a device, say)"},
      {"a socket",
       [&] {
         const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", lock.c_str());
         ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(listener);
       },
       "not a regular file (a FIFO, a socket or a device, say)"},
  };
  use_fixture("ten-sixes");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    leave_old_outputs();
    fs::remove_all(lock);
    c.plant();
    const auto result = run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "screen-encoder: cannot lock the current folder: cannot lock bits.lock: " + c.reason +
                  "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(output("bits"), "old bits");
    EXPECT_EQ(output("rle3"), "old rle3");
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
  }
  EXPECT_EQ(read_file(elsewhere.path() / "target"), "kept");
}

// A lock file that the run did not make is locked and read, never written:
// a second name of a user's file planted at bits.lock (as another user may
// plant one to a file they may write) keeps the file as it was; the name
// goes with the run, the file stays under its own.
TEST_F(EncoderRun, NeverWritesIntoALockFileItDidNotMake) {
  use_fixture("ten-sixes");
  const auto user = unprivileged_user();
  for (const bool another_users : {false, true}) {
    if (another_users && !user) {
      continue;
    }
    SCOPED_TRACE(another_users ? "another user's file" : "the user's file");
    write_file(folder.path() / "notes", "notes of the user's own\n");
    if (another_users) {
      ASSERT_EQ(chown((folder.path() / "notes").c_str(), user->uid, user->gid), 0);
    }
    fs::create_hard_link(folder.path() / "notes", folder.path() / "bits.lock");
    const auto result = run();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
    EXPECT_EQ(output("notes"), "notes of the user's own\n");
    EXPECT_FALSE(fs::exists(folder.path() / "bits.lock"));
  }
}

// The lock file a run makes is readable by every user and writable by none,
// whatever the umask, so that every user's runs can lock it.
// A lock file that this user may not read (another user's, made private by
// an earlier version) is waited on as held, not taken for an error: once
// it goes, the run commits.
TEST_F(EncoderRun, WaitsOnALockFileItMayNotRead) {
  const auto user = unprivileged_user();
  if (!user) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  use_fixture("sample");
  fs::permissions(folder.path(), static_cast<fs::perms>(0777));
  write_file(folder.path() / "bits.lock", "");
  fs::permissions(folder.path() / "bits.lock", static_cast<fs::perms>(0600));
  run_options options;
  options.user = user;
  bool waited = false;
  options.while_running = [&](pid_t) {
    usleep(1300000);
    waited = !fs::exists(folder.path() / "bits");
    fs::remove(folder.path() / "bits.lock");
  };
  const auto result = run(options);
  EXPECT_TRUE(waited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err,
            "screen-encoder: waiting for another run, which holds the current folder\n");
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

// The lock file goes with its run only while it is the run's: one put in
// its place meanwhile is left as it is.
TEST_F(EncoderRun, RemovesOnlyItsOwnLockFile) {
  use_fixture("sample");
  const auto result = run_held_at_the_map(folder.path(), [&](pid_t) {
    write_file(folder.path() / "other.lock", "another file");
    fs::rename(folder.path() / "other.lock", folder.path() / "bits.lock");
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(output("bits.lock"), "another file");
}

TEST_F(EncoderRun, MakesALockFileEveryUserCanLock) {
  use_fixture("sample");
  run_options options;
  options.umask = 077;
  mode_t mode = 0;
  const auto result = run_held_at_the_map(
      folder.path(),
      [&](pid_t) {
        struct stat info;
        ASSERT_EQ(lstat((folder.path() / "bits.lock").c_str(), &info), 0);
        mode = info.st_mode & 07777;
      },
      options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(mode, 0444u);
}

// A folder that two users share, as a group folder (2775) or a sticky one
// (1777): each user's runs make the inputs and take turns with the other's.
class SharedFolderRun : public EncoderRun {
 protected:
  void SetUp() override {
    user = unprivileged_user();
    if (!user) {
      GTEST_SKIP() << "needs root, to run as another user";
    }
    use_fixture("sample");
    fs::permissions(folder.path() / "colors.bin", static_cast<fs::perms>(0644));
    fs::permissions(folder.path() / "screen.bin", static_cast<fs::perms>(0644));
  }

  void share_as(mode_t mode) {
    for (const char* name : {"bits", "rle3", "bits.lock"}) fs::remove(folder.path() / name);
    ASSERT_EQ(chown(folder.path().c_str(), 0, user->gid), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), mode), 0);
  }

  std::optional<testing_support::run_as> user;
};

// Two users' runs take turns on one lock: the second waits for the first,
// held with its files staged, names it, and goes on once it has committed;
// the pair then agrees, whichever user ran first. (In a sticky folder only
// root may replace another user's pair.)
TEST_F(SharedFolderRun, TwoUsersRunsTakeTurns) {
  for (const mode_t folder_mode : {02775, 01777}) {
    for (const bool user_first : {true, false}) {
      if (folder_mode == 01777 && !user_first) {
        continue;
      }
      SCOPED_TRACE(std::to_string(folder_mode) + (user_first ? " user first" : " root first"));
      share_as(folder_mode);
      run_options first_options, second_options;
      (user_first ? first_options : second_options).user = user;
      std::thread second_run;
      testing_support::run_result second;
      std::string holder;
      bool second_waited = false;
      const auto first = run_held_at_the_map(
          folder.path(),
          [&](pid_t) {
            holder = output("bits.lock");
            second_run = std::thread([&] { second = run(second_options); });
            usleep(1600000);
            second_waited = !fs::exists(folder.path() / "bits");
          },
          first_options);
      second_run.join();
      EXPECT_EQ(first.exit_status, 0) << first.err;
      EXPECT_EQ(second.exit_status, 0);
      EXPECT_TRUE(second_waited);
      EXPECT_EQ(second.err,
                "screen-encoder: waiting for run " + holder + ", which holds the current folder\n");
      const auto decoded = run_program(DECODER, folder.path());
      EXPECT_EQ(decoded.exit_status, 0) << decoded.err;
      EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
    }
  }
}

// A run of another user's killed holding the lock leaves its lock file,
// which the user's next run locks and commits under.
TEST_F(SharedFolderRun, LocksTheLockFileOfAnotherUsersKilledRun) {
  for (const bool user_killed : {true, false}) {
    SCOPED_TRACE(user_killed ? "the other user's run killed" : "root's run killed");
    share_as(0777);
    run_options killed_options, next_options;
    (user_killed ? killed_options : next_options).user = user;
    const auto killed = run_held_at_the_map(
        folder.path(), [&](pid_t pid) { kill(pid, SIGKILL); }, killed_options);
    EXPECT_EQ(killed.signal, SIGKILL);
    ASSERT_TRUE(fs::exists(folder.path() / "bits.lock"));
    const auto next = run(next_options);
    EXPECT_EQ(next.exit_status, 0) << next.err;
    EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
    EXPECT_FALSE(fs::exists(folder.path() / "bits.lock"));
  }
}

TEST_F(EncoderRun, TwoRunsTakeTurns) {
  use_fixture("sample");
  leave_old_outputs();
  std::thread second_run;
  testing_support::run_result second;
  bool second_waited = false;
  const auto first = run_held_at_the_map(folder.path(), [&](pid_t) {
    // The first run holds the folder, its files staged.
    second_run = std::thread([&] { second = run(); });
    usleep(400000);
    second_waited = output("bits") == "old bits" && folder_entries(folder.path()).size() == 7;
  });
  second_run.join();
  EXPECT_TRUE(second_waited);
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(second.err, "");  // the first run's files were left to it
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

TEST_F(EncoderRun, ReportsAClosedPipeAndKeepsTheOldFiles) {
  use_fixture("sample");
  leave_old_outputs();
  run_options options;
  options.output = testing_support::output_kind::broken;
  const auto result = run(options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-encoder: cannot write standard output: Broken pipe\n");
  expect_old_outputs_and_no_temporary_files();

  const auto decoded = run_program(DECODER, folder.path(), options);
  EXPECT_EQ(decoded.signal, 0);
  EXPECT_EQ(decoded.exit_status, 2);
}

TEST_F(EncoderRun, ClosesEveryFileItOpens) {
  // Standard streams, the folder's lock and one file at a time: five.
  use_fixture("sample");
  leave_old_outputs();
  run_options options;
  options.open_file_limit = 5;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

TEST_F(EncoderRun, CopiesAnOldBitsItMayNotLinkOrSaysSo) {
  // An old bits of another user's, which Linux's fs.protected_hardlinks
  // keeps from being linked unless this user may write it; may it not even
  // be read, there is no copy either.
  const auto user = unprivileged_user();
  if (!user || read_file("/proc/sys/fs/protected_hardlinks") != "1\n") {
    GTEST_SKIP() << "needs root and fs.protected_hardlinks = 1";
  }
  const struct {
    const char* what;
    fs::perms others;
    std::string err;
  } cases[] = {
      {"readable: copied and put back", fs::perms::others_read,
       "screen-encoder: cannot replace rle3: Is a directory\n"},
      {"unreadable: bits is left new", fs::perms::none,
       "screen-encoder: cannot replace rle3: Is a directory\n"
       "screen-encoder: bits is the new one beside the old rle3: the old bits could not be put "
       "back\n"},
  };
  use_fixture("sample");
  ASSERT_EQ(chown(folder.path().c_str(), user->uid, user->gid), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.path() / "rle3");
    fs::remove(folder.path() / "bits");  // the copy put back is this user's
    leave_old_outputs();
    fs::permissions(folder.path() / "bits",
                    fs::perms::owner_read | fs::perms::owner_write | c.others);
    run_options options;
    options.user = user;
    // A folder takes the name "rle3" after the check made before writing.
    const auto result = run_held_at_the_map(
        folder.path(),
        [&](pid_t) {
          fs::remove(folder.path() / "rle3");
          fs::create_directories(folder.path() / "rle3" / "inside");
        },
        options);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.err);
    // bits goes first.
    EXPECT_EQ(output("bits"),
              c.others == fs::perms::none ? read_file(SAMPLE / "bits") : "old bits");
    EXPECT_TRUE(fs::is_directory(folder.path() / "rle3" / "inside"));
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
  }
}

// The lock is a file in the folder, not the folder: one that may be
// searched and written but not read (mode 733) locks as well, and the
// recovery it cannot do there is said.
TEST_F(EncoderRun, LocksAFolderItCannotRead) {
  const auto user = unprivileged_user();
  if (!user) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  use_fixture("sample");
  fs::permissions(folder.path(), static_cast<fs::perms>(0733));
  run_options options;
  options.user = user;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "screen-encoder: cannot look for what a stopped run left: cannot list the folder: "
            "Permission denied\n");
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

// A folder the run may not write: no lock, and nothing changed.
TEST_F(EncoderRun, FailsWhereTheLockFileCannotBeCreated) {
  const auto user = unprivileged_user();
  if (!user) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  use_fixture("sample");
  leave_old_outputs();
  fs::permissions(folder.path(), static_cast<fs::perms>(0755));
  run_options options;
  options.user = user;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-encoder: cannot lock the current folder: cannot create bits.lock: Permission "
            "denied\n");
  EXPECT_EQ(output("rle3"), "old rle3");
}

// -- A run stopped part way ---------------------------------------------------

// What a stopped run of the file layer may have done, the encoder's way.
struct stopped_run_case {
  const char* what;
  bool old_outputs;   // a pair from an earlier run is in the folder
  bool second_fails;  // putting rle3 in place fails, so bits is put back
  bool no_link;       // the old bits cannot be linked, and is copied
  bool rle3_fails;    // rle3 cannot be written, so bits is discarded
};

int changes_left = 0;

void count_a_change() {
  if (--changes_left == 0) {
    kill(getpid(), SIGKILL);
  }
}

// Stages `bits` and `rle3` in `folder` and commits them as `c` says, in a
// child process that SIGKILL ends before its `step`th change of a file.
// Returns: true when it was killed, false when it got through.
bool run_killed_before_change(const fs::path& folder, const stopped_run_case& c, int step,
                              const std::string& bits, const std::string& rle3) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0 || files::prepare_process() != 0) {
      _exit(100);
    }
    static files::staged_file staged_bits;
    static files::staged_file staged_rle3;
    changes_left = step;
    files::test_faults.before_each_change = count_a_change;
    files::test_faults.backup_error = c.no_link ? EPERM : 0;
    files::test_faults.second_replace_error = c.second_fails ? EACCES : 0;
    if (files::stage_file("bits", {bits.data(), bits.size()}, staged_bits) != 0) {
      _exit(101);
    }
    files::test_faults.close_error = c.rle3_fails ? ENOSPC : 0;
    if (files::stage_file("rle3", {rle3.data(), rle3.size()}, staged_rle3) != 0) {
      files::discard_file(staged_bits);
      _exit(c.rle3_fails ? 0 : 102);
    }
    _exit(files::commit_pair(staged_bits, staged_rle3, testing_support::PAIR_PROOF).error ==
                  (c.second_fails ? EACCES : 0)
              ? 0
              : 103);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// "old", "new" or "none": what a file of the pair holds.
std::string version(const fs::path& file, const std::string& old_bytes,
                    const std::string& new_bytes) {
  if (!fs::exists(file)) {
    return "none";
  }
  const std::string bytes = read_file(file);
  return bytes == new_bytes ? "new" : bytes == old_bytes ? "old" : "other";
}

TEST_F(EncoderRun, PutsRightWhatARunKilledAtAnyStepLeft) {
  const stopped_run_case cases[] = {
      {"a commit over an old pair", true, false, false, false},
      {"a first commit", false, false, false, false},
      {"a commit over an old pair, its bits copied", true, false, true, false},
      {"a roll-back", true, true, false, false},
      {"a roll-back with a copied bits", true, true, true, false},
      {"a roll-back of a first commit", false, true, false, false},
      {"a discard when rle3 cannot be written", true, false, false, true},
  };
  // The pair of one screen as the old one, and of another as the new one,
  // whose inputs are in the folder: so the decoder can tell them apart.
  const std::string old_bits = read_file(testing_support::fixture_folder("ten-sixes") / "bits");
  const std::string old_rle3 = read_file(testing_support::fixture_folder("ten-sixes") / "rle3");
  const std::string new_bits = read_file(SAMPLE / "bits");
  const std::string new_rle3 = read_file(SAMPLE / "rle3");
  const std::string none = "none";
  const std::string colors = read_file(SAMPLE / "colors.bin");
  for (const auto& c : cases) {
    int step = 1;
    for (;; ++step) {
      SCOPED_TRACE(std::string(c.what) + ", killed before change " + std::to_string(step));
      ASSERT_LT(step, 100);
      temp_folder case_folder;
      const fs::path dir = case_folder.path();
      fs::copy_file(SAMPLE / "screen.bin", dir / "screen.bin");
      if (c.old_outputs) {
        write_file(dir / "bits", old_bits);
        write_file(dir / "rle3", old_rle3);
      }
      if (!run_killed_before_change(dir, c, step, new_bits, new_rle3)) {
        break;
      }
      const auto pair = [&] {
        return version(dir / "bits", old_bits, new_bits) + " " +
               version(dir / "rle3", old_rle3, new_rle3);
      };
      const std::string old_pair = c.old_outputs ? "old old" : "none none";
      const std::string killed = pair();
      ASSERT_TRUE(killed == old_pair || killed == "new new" ||
                  killed == "new " + old_pair.substr(old_pair.find(' ') + 1) ||
                  killed == "none old")
          << killed;

      // The decoder, which changes nothing, tells of the stopped commit.
      const bool half_done = killed.starts_with("new ") && killed != "new new";
      if (half_done && c.old_outputs) {
        write_file(dir / "colors.bin", colors);
        const auto decoded = run_program(DECODER, dir);
        EXPECT_EQ(decoded.exit_status, 1);
        EXPECT_TRUE(decoded.err.ends_with(
            "\nscreen-decoder: this folder holds a commit that a stopped screen-encoder "
            "began; running screen-encoder here finishes it\n"))
            << decoded.err;
        fs::remove(dir / "colors.bin");
      }

      // A run that fails puts it right first.
      const auto failed = run_program(ENCODER, dir);
      EXPECT_EQ(failed.exit_status, 1);
      std::string said;
      if (half_done) {
        said =
            "screen-encoder: finished the commit of a run that was stopped: bits and rle3 "
            "are its pair\n";
      } else if (killed == "none old") {
        said =
            "screen-encoder: undid the commit of a run that was stopped: bits and rle3 are "
            "as they were before it\n";
      }
      EXPECT_EQ(failed.err,
                said + "screen-encoder: cannot read colors.bin: No such file or directory\n");
      const std::string recovered = pair();
      EXPECT_TRUE(recovered == old_pair || recovered == "new new") << recovered;
      EXPECT_EQ(recovered, half_done ? "new new" : killed == "none old" ? old_pair : killed);
      std::vector<std::string> left = {"screen.bin"};
      if (recovered != "none none") {
        left = {"bits", "rle3", "screen.bin"};
      }
      EXPECT_EQ(folder_entries(dir), left);

      // And a good run after it.
      write_file(dir / "colors.bin", colors);
      const auto good = run_program(ENCODER, dir);
      EXPECT_EQ(good.exit_status, 0);
      EXPECT_EQ(good.err, "");
      EXPECT_EQ(pair(), "new new");
      EXPECT_EQ(folder_entries(dir),
                (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
    }
    SCOPED_TRACE(c.what);
    EXPECT_GT(step, 4);  // it got that far
  }
}

TEST_F(EncoderRun, AKillBetweenTheRemovesOfAFailedRunLeavesWhatTheNextRunPutsRight) {
  // A run whose map cannot be printed discards both staged files, the
  // staged rle3 first. strace kills it at its first or its second remove:
  // no staged rle3 is ever left alone beside the old pair, and the next
  // run, which fails too, leaves that pair and nothing else.
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) {
    GTEST_SKIP() << "needs strace";
  }
  const fs::path old_pair = testing_support::fixture_folder("ten-sixes");
  use_fixture("sample");
  for (const int nth : {1, 2}) {
    SCOPED_TRACE("killed at remove " + std::to_string(nth));
    write_file(folder.path() / "bits", read_file(old_pair / "bits"));
    write_file(folder.path() / "rle3", read_file(old_pair / "rle3"));
    run_options options;
    options.output = testing_support::output_kind::full;
    options.arguments = {"-o",   "/dev/null",
                         "-e",   "trace=unlink,unlinkat",
                         "-e",   "inject=unlink,unlinkat:signal=KILL:when=" + std::to_string(nth),
                         ENCODER};
    EXPECT_EQ(run_program(strace, folder.path(), options).signal, SIGKILL);
    int staged_bits = 0, staged_rle3 = 0;
    for (const std::string& name : folder_entries(folder.path())) {
      staged_bits += name.starts_with("bits.tmp");
      staged_rle3 += name.starts_with("rle3.tmp");
    }
    EXPECT_EQ(staged_bits + staged_rle3, 3 - nth);
    EXPECT_LE(staged_rle3, staged_bits);

    fs::rename(folder.path() / "colors.bin", folder.path() / "colors.bin.away");
    const auto next = run();
    fs::rename(folder.path() / "colors.bin.away", folder.path() / "colors.bin");
    EXPECT_EQ(next.err, "screen-encoder: cannot read colors.bin: No such file or directory\n");
    EXPECT_EQ(output("bits"), read_file(old_pair / "bits"));
    EXPECT_EQ(output("rle3"), read_file(old_pair / "rle3"));
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
  }
}

// This process's run id, with its start time in hex as /proc/self/stat
// gives it (its 22nd field): a live run, and told to be.
std::string own_run_id() {
  const std::string stat = read_file("/proc/self/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int n = 3; n <= 22; ++n) fields >> field;
  char id[64];
  std::snprintf(id, sizeof id, "%d-%llx-00000000000000ab", static_cast<int>(getpid()),
                std::stoull(field));
  return id;
}

TEST_F(EncoderRun, LeavesTheFilesOfLiveRunsAndOfOthersAlone) {
  use_fixture("ten-sixes");
  const std::string live = own_run_id();
  const std::vector<std::string> kept = {
      "bits.old" + live, "bits.tmp" + live, "rle3.tmp" + live,  // a live run's
      "bits.tmp",        "bits.tmpx",       "bits.tmp1-",       // not of our shapes
      "bits.tmp-1",      "bits.tmp1-0x",    "bits.tmp1-ABC",
      "rle3.old1-0",     "bitstmp1-0",      "rle3.new1-0",
  };
  for (const std::string& name : kept) {
    write_file(folder.path() / name, name);
  }
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  for (const std::string& name : kept) {
    EXPECT_EQ(output(name), name);
  }
  EXPECT_EQ(folder_entries(folder.path()).size(), kept.size() + 4);

  // A run id with no start time (as an earlier version wrote it) under an
  // id in use may be the run's or another process's: left, and said.
  const std::string untold = std::to_string(getpid()) + "-00000000000000ab";
  write_file(folder.path() / ("rle3.tmp" + untold), "untold");
  EXPECT_EQ(run().err, "screen-encoder: cannot tell whether run " + untold +
                           " has ended: the system shows only that its process id is in use; "
                           "what it left stays for a run that can tell\n");
  EXPECT_EQ(output("rle3.tmp" + untold), "untold");
}

TEST_F(EncoderRun, RemovesWhatManyStoppedRunsLeftAndFinishesTheOneThatCounts) {
  // 1,000 stale runs, 1,000 folders of their names that cannot be removed
  // as files, and one run stopped between its renames, listed among them.
  use_fixture("ten-sixes");
  const std::string gone = std::to_string(a_process_that_is_gone()) + "-1-";
  const auto id = [&](int n) {
    char random[17];
    std::snprintf(random, sizeof random, "%016x", n);
    return gone + random;
  };
  for (int run_number = 0; run_number < 1000; ++run_number) {
    write_file(folder.path() / ("bits.tmp" + id(run_number)), "staged bits");
    write_file(folder.path() / ("rle3.tmp" + id(run_number)), "staged rle3");
    write_file(folder.path() / ("bits.old" + id(run_number)), "old bits");
    fs::create_directory(folder.path() / ("bits.old" + id(run_number + 100000)));
  }
  write_file(folder.path() / "bits", read_file(SAMPLE / "bits"));
  write_file(folder.path() / "rle3", "old rle3");
  write_file(folder.path() / ("rle3.tmp" + id(99999)), read_file(SAMPLE / "rle3"));
  fs::rename(folder.path() / "colors.bin", folder.path() / "colors.bin.away");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-encoder: finished the commit of a run that was stopped: bits and rle3 are "
            "its pair\n"
            "screen-encoder: cannot read colors.bin: No such file or directory\n");
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()).size(), 1000u + 4u);  // the folders stay
}

TEST_F(EncoderRun, SaysSoWhenAStoppedCommitCannotBeFinished) {
  // Killed between its replaces, with no old bits kept, and a folder has
  // taken the name rle3 since: the stopped run's rle3 is left for later.
  use_fixture("sample");
  const std::string stopped = std::to_string(a_process_that_is_gone()) + "-1-0000000000000abc";
  write_file(folder.path() / "bits", read_file(SAMPLE / "bits"));
  fs::create_directories(folder.path() / "rle3" / "inside");
  write_file(folder.path() / ("rle3.tmp" + stopped), read_file(SAMPLE / "rle3"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-encoder: cannot finish the commit of a run that was stopped: cannot "
            "replace rle3: Is a directory\n"
            "screen-encoder: cannot replace rle3: Is a directory\n");
  EXPECT_EQ(
      folder_entries(folder.path()),
      (std::vector<std::string>{"bits", "colors.bin", "rle3", "rle3.tmp" + stopped, "screen.bin"}));
}

}  // namespace

namespace {

// A folder that cannot be looked through (EIO, injected by strace) is said,
// not skipped in silence: what a stopped run left, if anything, stays for a
// later run, and this run's pair is written as ever.
TEST_F(EncoderRun, SaysWhenItCannotLookThroughTheFolder) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  run_options options;
  options.arguments = {"-o",   "/dev/null",
                       "-e",   "trace=getdents64",
                       "-e",   "inject=getdents64:error=EIO",
                       "-E",   "ASAN_OPTIONS=detect_leaks=0",
                       ENCODER};
  const auto result = run_program(strace, folder.path(), options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "screen-encoder: cannot look for what a stopped run left: cannot list the folder: "
            "Input/output error\n");
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

// A run held by its holder longer than the wait (stopped, stuck on its
// output) keeps the folder: a second run gives up, names it and changes
// nothing, and once the first goes on, the pair is the first run's.
TEST_F(EncoderRun, ARunGivesUpOnAStoppedHolderAndThePairAgreesAfterBoth) {
  use_fixture("sample");
  leave_old_outputs();
  testing_support::run_result second;
  std::string holder;
  pid_t first_pid = 0;
  const auto first = run_held_at_the_map(folder.path(), [&](pid_t pid) {
    first_pid = pid;
    holder = read_file(folder.path() / "bits.lock");
    second = run();
  });
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(holder.substr(0, holder.find('-')), std::to_string(first_pid));
  EXPECT_EQ(second.err, "screen-encoder: waiting for run " + holder +
                            ", which holds the current folder\n"
                            "screen-encoder: cannot lock the current folder: run " +
                            holder + " has held bits.lock for 5 seconds; nothing was changed\n");
  EXPECT_EQ(output("bits"), read_file(SAMPLE / "bits"));
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

// The arguments that run the encoder under strace with `injected`, each an
// -e inject= of its own, and no flock (ENOLCK) unless `flock` is set.
// strace's own output goes to `trace`.
std::vector<std::string> under_strace(std::vector<std::string> injected, bool flock = false,
                                      const std::string& trace = "/dev/null") {
  std::vector<std::string> arguments = {"-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0"};
  if (!flock) {
    injected.push_back("flock:error=ENOLCK");
  }
  for (const std::string& inject : injected) {
    arguments.push_back("-e");
    arguments.push_back("inject=" + inject);
  }
  arguments.push_back(ENCODER);
  return arguments;
}

const std::string STRACE = "/usr/bin/strace";
constexpr const char* NO_FLOCK_NOTICE =
    "screen-encoder: the file system has no file locks; locking the folder by creating "
    "bits.lock\n";

// Where the file system has no flock (ENOLCK, injected by strace), the lock
// is the lock file's creation: said, and gone after the run. One that no
// live run holds is taken over: one naming a run that is gone, and one
// holding no run id (a run killed between creating it and writing its id),
// once it has stood so for a second.
TEST_F(EncoderRun, LocksByCreatingTheLockFileWhereThereIsNoFlock) {
  if (!fs::exists(STRACE)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  run_options options;
  options.arguments = under_strace({});
  const struct {
    const char* what;
    std::optional<std::string> left;
  } cases[] = {{"no lock file", std::nullopt},
               {"left by a gone run", "999999999-1-0000000000000abc"},
               {"holding no run id", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.left) write_file(folder.path() / "bits.lock", *c.left);
    const auto start = std::chrono::steady_clock::now();
    const auto result = run_program(STRACE, folder.path(), options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, NO_FLOCK_NOTICE);
    // Bounds of sense, not of speed: one with no run id may be its
    // creator's, about to write it, for a second.
    if (c.left && c.left->empty()) {
      EXPECT_GT(took.count(), 0.9);
    }
    EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
    EXPECT_EQ(folder_entries(folder.path()),
              (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
  }
}

// Without flock, a lock file whose run cannot be told gone (the system
// shows only that its process id is in use, /proc hidden by strace) is
// waited on as held, never taken over on a guess.
TEST_F(EncoderRun, WaitsOnALockFileWhoseRunCannotBeToldGone) {
  if (!fs::exists(STRACE)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  leave_old_outputs();
  // This process's id with a start time that is not its own: gone, were
  // /proc to show it.
  const std::string id = std::to_string(getpid()) + "-1-0123456789abcdef";
  write_file(folder.path() / "bits.lock", id);
  // Which openat of the run first looks at the holder's /proc entry, as a
  // traced run shows (a sanitizer's runtime opens files of its own first);
  // each round after it opens the lock file twice, then the entry again.
  const fs::path trace =
      folder.path().parent_path() / (folder.path().filename().string() + ".trace");
  run_options tracing;
  tracing.arguments = under_strace({}, false, trace.string());
  tracing.arguments.insert(tracing.arguments.begin(), {"-e", "trace=openat,flock"});
  run_program(STRACE, folder.path(), tracing);
  std::istringstream calls(read_file(trace));
  fs::remove(trace);
  int first_look = 0;
  int ordinal = 0;
  for (std::string call; first_look == 0 && std::getline(calls, call);) {
    if (call.starts_with("openat(")) ++ordinal;
    if (call.find("/proc/" + std::to_string(getpid()) + "/stat") != std::string::npos) {
      first_look = ordinal;
    }
  }
  ASSERT_GT(first_look, 0);
  // The traced run took the lock file over: put back.
  write_file(folder.path() / "bits.lock", id);
  leave_old_outputs();
  run_options options;
  options.arguments =
      under_strace({"openat:error=EACCES:when=" + std::to_string(first_look) + "+3"});
  const auto result = run_program(STRACE, folder.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-encoder: waiting for run " + id +
                            ", which holds the current folder\n" + NO_FLOCK_NOTICE +
                            "screen-encoder: cannot lock the current folder: run " + id +
                            " has held bits.lock for 5 seconds; nothing was changed\n");
  EXPECT_EQ(output("bits"), "old bits");
  EXPECT_EQ(output("bits.lock"), id);
}

// Without flock, two runs that judge one stale lock file at once (each
// held at the rename that takes it over) do not both go on: the second's
// rename moves the first's new lock file, which it puts back, and it waits
// for the first, which the pair then comes from.
TEST_F(EncoderRun, OnlyOneOfTwoRunsTakesOverAStaleLockFile) {
  if (!fs::exists(STRACE)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  write_file(folder.path() / "bits.lock",
             std::to_string(a_process_that_is_gone()) + "-1-0123456789abcdef");
  run_options first_options, second_options;
  first_options.arguments = second_options.arguments =
      under_strace({"rename:delay_enter=400000:when=1"});
  first_options.output = testing_support::output_kind::blocked;
  std::thread second_run;
  testing_support::run_result second;
  std::string first_id, lock_while_held;
  bool second_waited = false;
  first_options.while_running = [&](pid_t pid) {
    usleep(50000);
    second_run = std::thread([&] { second = run_program(STRACE, folder.path(), second_options); });
    for (int tries = 0; tries < 3000 && first_id.empty() && testing_support::still_running(pid);
         ++tries) {
      for (const std::string& entry : folder_entries(folder.path())) {
        if (entry.starts_with("rle3.tmp")) first_id = entry.substr(8);
      }
      usleep(10000);
    }
    usleep(1600000);
    second_waited = !fs::exists(folder.path() / "bits");
    lock_while_held = output("bits.lock");
  };
  const auto first = run_program(STRACE, folder.path(), first_options);
  second_run.join();
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_TRUE(second_waited);
  EXPECT_EQ(lock_while_held, first_id);
  EXPECT_EQ(second.err, "screen-encoder: waiting for run " + first_id +
                            ", which holds the current folder\n" + NO_FLOCK_NOTICE);
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

// A stale lock file that a run killed as it took it over left under its own
// name goes with the next run; one of a run that may be running stays.
TEST_F(EncoderRun, RemovesTheOldLockFileOfARunKilledTakingItOver) {
  use_fixture("sample");
  const std::string gone =
      "bits.lock.old" + std::to_string(a_process_that_is_gone()) + "-1-0123456789abcdef";
  const std::string live = "bits.lock.old" + live_run_id();
  write_file(folder.path() / gone, "");
  write_file(folder.path() / live, "");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", live, "colors.bin", "rle3", "screen.bin"}));
}

// An input whose mode the system cannot tell (fstat failing, by strace)
// fails the run, named, and nothing is changed.
TEST_F(EncoderRun, FailsWhereAnInputsModeCannotBeRead) {
  if (!fs::exists(STRACE)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  leave_old_outputs();
  run_options options;
  // The second look at colors.bin's descriptor is the one at its mode.
  options.arguments = {"-o",   "/dev/null",
                       "-P",   (folder.path() / "colors.bin").string(),
                       "-e",   "inject=newfstatat:error=EIO:when=2",
                       "-E",   "ASAN_OPTIONS=detect_leaks=0",
                       ENCODER};
  const auto result = run_program(STRACE, folder.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-encoder: cannot read colors.bin: Input/output error\n");
  expect_old_outputs_and_no_temporary_files();
}

// A SIGTERM at any call while the lock is taken (the umask set aside, the
// lock file's creation, its flock, the write of its id), with flock or
// without, leaves no lock file.
TEST_F(EncoderRun, ASignalWhileTheLockIsTakenLeavesNoLockFile) {
  if (!fs::exists(STRACE)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  leave_old_outputs();
  for (const bool flock : {true, false}) {
    for (const char* call :
         {"umask:when=1", "umask:when=2", "openat:when=2", "flock", "write:when=1"}) {
      if (!flock && std::string(call) == "flock") continue;
      SCOPED_TRACE(std::string(call) + (flock ? "" : " without flock"));
      run_options options;
      options.arguments = under_strace({std::string(call) + ":signal=SIGTERM"}, flock);
      const auto result = run_program(STRACE, folder.path(), options);
      EXPECT_NE(result.exit_status, 0);
      expect_old_outputs_and_no_temporary_files();
    }
  }
}

// Where /proc tells nothing of a process (injected by strace), a name left
// under the id of a process that exists may be a stopped run's or a live
// one's: it stays, and the run says so.
TEST_F(EncoderRun, SaysWhenItCannotTellWhetherARunHasEnded) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) {
    GTEST_SKIP() << "needs strace";
  }
  use_fixture("sample");
  write_file(folder.path() / "rle3", "old rle3");
  const std::string id = std::to_string(getpid()) + "-1-0123456789abcdef";
  write_file(folder.path() / ("rle3.tmp" + id), read_file(SAMPLE / "rle3"));
  const std::string stat_path = "/proc/" + std::to_string(getpid()) + "/stat";
  run_options options;
  options.arguments = {"-o",   "/dev/null",
                       "-P",   stat_path,
                       "-e",   "inject=openat:error=EACCES",
                       "-E",   "ASAN_OPTIONS=detect_leaks=0",
                       ENCODER};
  const auto result = run_program(strace, folder.path(), options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "screen-encoder: cannot tell whether run " + id +
                            " has ended: the system shows only that its process id is in use; "
                            "what it left stays for a run that can tell\n");
  EXPECT_TRUE(fs::exists(folder.path() / ("rle3.tmp" + id)));
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
}

// A closed standard error gets the null device, so that no file opened
// later takes its number and the run's messages: here the lock file, seen
// through a second name of it.
TEST_F(EncoderRun, WritesNoMessageIntoAFileWhereStandardErrorWasClosed) {
  use_fixture("sample");
  fs::remove(folder.path() / "colors.bin");  // a run that fails, and says so
  write_file(folder.path() / "bits.lock", "");
  fs::create_hard_link(folder.path() / "bits.lock", folder.path() / "lock-seen");
  run_options options;
  options.arguments = {"-c", "exec 2>&-; exec \"$0\"", ENCODER};
  const auto result = run_program("/bin/sh", folder.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(read_file(folder.path() / "lock-seen").find("screen-encoder"), std::string::npos);
}

}  // namespace

// screen-encoder as a user runs it: the files it writes and the map it
// prints on the fixtures, and what it does when a file or the console fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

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
  std::string expected = read_file(testing_support::fixture_folder("high-values") / "stdout");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto byte = static_cast<unsigned char>(expected[i]);
    if (i % 41 != 40 && (byte < 0x20 || byte > 0x7E)) {
      expected[i] = '?';
    }
  }
  ASSERT_NE(expected,
            read_file(testing_support::fixture_folder("high-values") / "stdout"));  // it has some
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("high-values") / "rle3"));
}

TEST_F(EncoderRun, GivesNewFilesThePermissionsOfAPlainCreate) {
  use_fixture("ten-sixes");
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
    for (int tries = 0; tries < 3000 && !staged; ++tries) {
      staged = folder_entries(folder).size() == 6;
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

TEST_F(EncoderRun, GoesOnWithoutTheLockWhenItIsHeldForLong) {
  // As under "flock . screen-encoder", which holds the folder for the run.
  use_fixture("ten-sixes");
  const int held = open(folder.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto result = run();
  close(held);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
}

TEST_F(EncoderRun, WaitsForTheRunThatHoldsTheFolder) {
  use_fixture("ten-sixes");
  const int held = open(folder.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  run_options options;
  bool waited = false;
  options.while_running = [&](pid_t) {
    usleep(300000);
    // Still waiting: it has not read the inputs, let alone written.
    waited = folder_entries(folder.path()).size() == 2;
    close(held);
  };
  const auto result = run(options);
  EXPECT_TRUE(waited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
}

}  // namespace

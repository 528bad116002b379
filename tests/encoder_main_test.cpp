// screen-encoder as a user runs it: the files it writes and the map it
// prints on the fixtures, and what it does when a file or the console fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

const fs::path FIXTURES = FIXTURE_DIR;
const std::string ENCODER = ENCODER_PATH;

class EncoderRun : public ::testing::Test {
 protected:
  // Puts the inputs of fixture `name` into the folder.
  void use_fixture(const std::string& name) {
    fs::copy_file(FIXTURES / name / "colors.bin", folder.path() / "colors.bin");
    fs::copy_file(FIXTURES / name / "screen.bin", folder.path() / "screen.bin");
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

class EncoderFixture : public EncoderRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(EncoderFixture, WritesTheExpectedFilesAndMap) {
  use_fixture(GetParam());
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const fs::path expected = FIXTURES / GetParam();
  EXPECT_EQ(result.out, read_file(expected / "stdout"));
  EXPECT_EQ(output("bits"), read_file(expected / "bits"));
  EXPECT_EQ(output("rle3"), read_file(expected / "rle3"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncoderFixture,
                         ::testing::Values("all-zero", "ten-sixes", "all-fives", "worst-case",
                                           "drawn", "random-text", "high-values", "sentinels",
                                           "sentinel-at-zero", "all-sentinel", "only-cell-zero",
                                           "short-colors", "short-screen", "empty-files",
                                           "long-files"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(EncoderRun, IgnoresItsArguments) {
  use_fixture("drawn");
  run_options options;
  options.arguments = {"--help", "-o", "elsewhere", ""};
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, read_file(FIXTURES / "drawn" / "stdout"));
  EXPECT_EQ(output("rle3"), read_file(FIXTURES / "drawn" / "rle3"));
}

TEST_F(EncoderRun, ShowsOnlyPrintableCharactersOnATerminal) {
  use_fixture("high-values");
  run_options options;
  options.output = testing_support::output_kind::terminal;
  const auto result = run(options);
  EXPECT_EQ(result.exit_status, 0);
  std::string expected = read_file(FIXTURES / "high-values" / "stdout");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto byte = static_cast<unsigned char>(expected[i]);
    if (i % 41 != 40 && (byte < 0x20 || byte > 0x7E)) {
      expected[i] = '?';
    }
  }
  ASSERT_NE(expected, read_file(FIXTURES / "high-values" / "stdout"));  // it has some
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(output("rle3"), read_file(FIXTURES / "high-values" / "rle3"));
}

TEST_F(EncoderRun, GivesNewFilesThePermissionsOfAPlainCreate) {
  use_fixture("ten-sixes");
  leave_old_outputs();
  fs::permissions(folder.path() / "bits", fs::perms::owner_read | fs::perms::owner_write);
  run_options options;
  options.umask = 027;
  ASSERT_EQ(run(options).exit_status, 0);
  for (const char* name : {"bits", "rle3"}) {
    struct stat info;
    ASSERT_EQ(stat((folder.path() / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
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
  use_fixture("drawn");  // 4370 bits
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
  use_fixture("drawn");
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
  use_fixture("drawn");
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

TEST_F(EncoderRun, LeavesNoTemporaryFileWhenKilled) {
  use_fixture("drawn");
  leave_old_outputs();
  for (const int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(signal_number);
    run_options options;
    options.output = testing_support::output_kind::blocked;
    // The program waits on printing the map with both files staged.
    bool staged = false;
    options.while_running = [&](pid_t pid) {
      for (int tries = 0; tries < 3000 && !staged; ++tries) {
        staged = folder_entries(folder.path()).size() == 6;
        usleep(10000);
      }
      kill(pid, signal_number);
    };
    const auto result = run(options);
    EXPECT_TRUE(staged);
    EXPECT_EQ(result.signal, signal_number);
    expect_old_outputs_and_no_temporary_files();
  }
}

}  // namespace

// The file layer's promises that rest on POSIX alone: pipes that deliver in
// parts, signals that come while the outputs are put in place, and
// symbolic links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "faults.h"
#include "files.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_entries;
using testing_support::read_file;
using testing_support::temp_folder;
using testing_support::write_file;

TEST(FileLayerPosix, ReadsAFifoWholeThoughItArrivesInParts) {
  temp_folder folder;
  const std::string fifo = (folder.path() / "colors.bin").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    (void)!write(fd, std::string(300, 'a').data(), 300);
    usleep(100000);  // the reader has had the first part by now
    (void)!write(fd, std::string(700, 'b').data(), 700);
    close(fd);
  });
  std::uint8_t buffer[1000];
  std::size_t size = 0;
  EXPECT_EQ(files::read_file_start(fifo.c_str(), buffer, size), 0);
  writer.join();
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(buffer[999], 'b');
}

int signal_to_raise = 0;

// A run that stages both files and is sent `signal_number` between the two
// replaces; the signal must wait until both are in place.
[[noreturn]] void commit_with_a_signal_between_the_replaces(const fs::path& folder) {
  if (chdir(folder.c_str()) != 0 || files::prepare_process() != 0) {
    _exit(100);
  }
  static files::staged_file bits;
  static files::staged_file rle3;
  const char new_bits[] = "new bits";
  const char new_rle3[] = "new rle3";
  if (files::stage_file("bits", {new_bits, 8}, bits) != 0 ||
      files::stage_file("rle3", {new_rle3, 8}, rle3) != 0) {
    _exit(101);
  }
  files::test_faults.between_replaces = [] { kill(getpid(), signal_to_raise); };
  files::commit_pair(bits, rle3);
  _exit(102);  // the signal should have ended the process by now
}

TEST(FileLayerPosix, ASignalDuringTheCommitWaitsUntilBothFilesAreInPlace) {
  for (const int signal_number : testing_support::FATAL_SIGNALS) {
    SCOPED_TRACE(signal_number);
    temp_folder folder;
    write_file(folder.path() / "bits", "old bits");
    write_file(folder.path() / "rle3", "old rle3");
    signal_to_raise = signal_number;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(signal_number, SIG_DFL);
      const rlimit no_core = {0, 0};  // SIGQUIT would leave a core file
      setrlimit(RLIMIT_CORE, &no_core);
      commit_with_a_signal_between_the_replaces(folder.path());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(read_file(folder.path() / "bits"), "new bits");
    EXPECT_EQ(read_file(folder.path() / "rle3"), "new rle3");
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
  }
}

TEST(FileLayerPosix, PutsASymbolicLinkBackAsALink) {
  temp_folder folder;
  temp_folder elsewhere;
  const fs::path target = elsewhere.path() / "target";
  write_file(target, "old bits");
  const fs::path bits_path = folder.path() / "bits";
  const fs::path rle3_path = folder.path() / "rle3";
  fs::create_symlink(target, bits_path);
  write_file(rle3_path, "old rle3");
  static files::staged_file bits;
  static files::staged_file rle3;
  ASSERT_EQ(files::stage_file(bits_path.c_str(), {"new bits", 8}, bits), 0);
  ASSERT_EQ(files::stage_file(rle3_path.c_str(), {"new rle3", 8}, rle3), 0);
  files::test_faults.second_replace_error = EACCES;
  const files::commit_result committed = files::commit_pair(bits, rle3);
  files::test_faults = {};
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_FALSE(committed.first_left_new);
  EXPECT_TRUE(fs::is_symlink(bits_path));
  EXPECT_EQ(fs::read_symlink(bits_path), target);
  EXPECT_EQ(read_file(target), "old bits");
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
}

}  // namespace

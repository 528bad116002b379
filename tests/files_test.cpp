// The file layer's promises on every system: staging under fresh names, a
// close that fails, the pair commit and its way back, whole reads.

#include "files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_entries;
using testing_support::read_file;
using testing_support::temp_folder;
using testing_support::write_file;

std::span<const char> bytes_of(const std::string& text) { return {text.data(), text.size()}; }

class FileLayer : public ::testing::Test {
 protected:
  void TearDown() override { files::test_faults = {}; }

  std::vector<std::string> entries() { return folder_entries(folder.path()); }

  // Stages new versions of both files.
  void stage_both() {
    ASSERT_EQ(files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits), 0);
    ASSERT_EQ(files::stage_file(rle3_path.c_str(), bytes_of("new rle3"), rle3), 0);
  }

  temp_folder folder;
  const std::string bits_path = (folder.path() / "bits").string();
  const std::string rle3_path = (folder.path() / "rle3").string();
  files::staged_file bits;
  files::staged_file rle3;
};

TEST_F(FileLayer, StagesUnderAFreshNameAndLeavesATakenOneAlone) {
  files::staged_file leftover;  // as a killed run leaves it
  ASSERT_EQ(files::stage_file(bits_path.c_str(), bytes_of("left over"), leftover), 0);
  ASSERT_EQ(files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits), 0);
  EXPECT_STRNE(bits.temp_name, leftover.temp_name);
  EXPECT_EQ(read_file(leftover.temp_name), "left over");
  EXPECT_EQ(read_file(bits.temp_name), "new bits");
  EXPECT_FALSE(fs::exists(bits_path));  // not in place before the commit
  files::discard_file(bits);
  files::discard_file(leftover);
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(FileLayer, ReportsAFailingCloseAndLeavesNothing) {
  files::test_faults.close_error = EIO;  // a delayed write error
  EXPECT_EQ(files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits), EIO);
  EXPECT_STREQ(bits.temp_name, "");
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(FileLayer, CommitsBothFilesAndLeavesNothingElse) {
  write_file(bits_path, "old bits");
  stage_both();
  const files::commit_result committed = files::commit_pair(bits, rle3);
  EXPECT_EQ(committed.error, 0);
  EXPECT_EQ(committed.failed, nullptr);
  EXPECT_EQ(read_file(bits_path), "new bits");
  EXPECT_EQ(read_file(rle3_path), "new rle3");
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
}

TEST_F(FileLayer, PutsTheFirstFileBackWhenTheSecondCannotBeReplaced) {
  const struct {
    const char* what;
    bool old_bits;
    bool injected;  // else a folder takes the name "rle3"
  } cases[] = {
      {"refused, over an old bits", true, true},
      {"refused, with no bits before", false, true},
      {"a folder in the way, over an old bits", true, false},
      {"a folder in the way, with no bits before", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bits_path);
    fs::remove_all(rle3_path);
    if (c.old_bits) {
      write_file(bits_path, "old bits");
    }
    stage_both();
    if (c.injected) {
      write_file(rle3_path, "old rle3");
      files::test_faults.second_replace_error = EACCES;
    } else {
      fs::create_directories(fs::path(rle3_path) / "inside");
    }
    const files::commit_result committed = files::commit_pair(bits, rle3);
    files::test_faults = {};
    EXPECT_NE(committed.error, 0);
    EXPECT_EQ(committed.failed, &rle3);
    EXPECT_FALSE(committed.first_left_new);
    if (c.old_bits) {
      EXPECT_EQ(read_file(bits_path), "old bits");
    } else {
      EXPECT_FALSE(fs::exists(bits_path));
    }
    if (c.injected) {
      EXPECT_EQ(read_file(rle3_path), "old rle3");
    } else {
      EXPECT_TRUE(fs::is_directory(fs::path(rle3_path) / "inside"));
    }
    EXPECT_EQ(entries().size(), c.old_bits ? 2u : 1u);  // no temporary or backup file
  }
}

TEST_F(FileLayer, SaysSoWhenTheFirstFileCannotBePutBack) {
  write_file(bits_path, "old bits");
  write_file(rle3_path, "old rle3");
  stage_both();
  files::test_faults.backup_error = EPERM;  // a file system without hard links
  files::test_faults.copy_error = ENOSPC;   // and no room for a copy
  files::test_faults.second_replace_error = EACCES;
  const files::commit_result committed = files::commit_pair(bits, rle3);
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_EQ(committed.failed, &rle3);
  EXPECT_TRUE(committed.first_left_new);
  EXPECT_EQ(read_file(bits_path), "new bits");
  EXPECT_EQ(read_file(rle3_path), "old rle3");
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
}

TEST_F(FileLayer, KeepsBothOldFilesWhenTheFirstCannotBeReplaced) {
  const struct {
    const char* what;
    bool folder;  // else the first's temporary file is gone
  } cases[] = {{"a folder named bits", true}, {"bits's temporary file gone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bits_path);
    if (c.folder) {
      fs::create_directories(fs::path(bits_path) / "inside");
    } else {
      write_file(bits_path, "old bits");  // so a backup is made, and must go
    }
    write_file(rle3_path, "old rle3");
    stage_both();
    if (!c.folder) {
      fs::remove(bits.temp_name);
    }
    const files::commit_result committed = files::commit_pair(bits, rle3);
    EXPECT_NE(committed.error, 0);
    EXPECT_EQ(committed.failed, &bits);
    EXPECT_EQ(read_file(rle3_path), "old rle3");
    if (!c.folder) {
      EXPECT_EQ(read_file(bits_path), "old bits");
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
  }
}

TEST_F(FileLayer, ReadsTheStartOfAFileAndNamesWhatStopsIt) {
  write_file(bits_path, "0123456789");
  std::uint8_t buffer[4];
  std::size_t size = 99;
  EXPECT_EQ(files::read_file_start(bits_path.c_str(), buffer, size), 0);
  EXPECT_EQ(std::string(buffer, buffer + size), "0123");

  EXPECT_EQ(files::read_file_start(rle3_path.c_str(), buffer, size), ENOENT);
  EXPECT_EQ(size, 0u);
  fs::create_directory(rle3_path);
  EXPECT_EQ(files::read_file_start(rle3_path.c_str(), buffer, size), EISDIR);
  EXPECT_EQ(files::check_replaceable(rle3_path.c_str()), EISDIR);
  EXPECT_EQ(files::check_replaceable(bits_path.c_str()), 0);
}

}  // namespace

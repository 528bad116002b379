// The file layer's promises on every system: staging under fresh names, a
// close or a write that fails, the pair commit and its way back, the
// recovery of what stopped runs left, whole reads.

#include "faults.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_folder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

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

TEST_F(FileLayer, CopiesTheOldFirstFileWhereItCannotBeLinked) {
  const struct {
    const char* what;
    std::string old_bits;
    bool put_back;
  } cases[] = {
      {"the largest bits", std::string(15000, '1'), true},
      {"an empty bits", "", true},
      {"a file larger than any bits", std::string(15001, '1'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(bits_path, c.old_bits);
    write_file(rle3_path, "old rle3");
    stage_both();
    files::test_faults.backup_error = EPERM;  // as fs.protected_hardlinks refuses
    files::test_faults.second_replace_error = EACCES;
    const files::commit_result committed = files::commit_pair(bits, rle3);
    files::test_faults = {};
    EXPECT_EQ(committed.error, EACCES);
    EXPECT_EQ(committed.first_left_new, !c.put_back);
    EXPECT_EQ(read_file(bits_path), c.put_back ? c.old_bits : "new bits");
    EXPECT_EQ(read_file(rle3_path), "old rle3");
    EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
  }
}

TEST_F(FileLayer, StopsAtAWriteThatTakesNothing) {
  files::test_faults.zero_writes = 1;  // then the device would take the rest
  EXPECT_EQ(files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits), EIO);
  EXPECT_STREQ(bits.temp_name, "");
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

files::staged_file* being_written = nullptr;
bool removed_while_open = false;

TEST_F(FileLayer, AStagedFileCanBeRemovedWhileItIsWritten) {
  // As the cleanup of an event that ends the process does, on Windows from
  // another thread.
  being_written = &bits;
  files::test_faults.before_each_change = [] {
    if (being_written->temp_name[0] != '\0' && !removed_while_open) {
      std::error_code error;
      removed_while_open = fs::remove(being_written->temp_name, error);
    }
  };
  files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits);
  EXPECT_TRUE(removed_while_open);
  files::discard_file(bits);
}

// Runs the recovery of the pair in `folder`, which it is about.
files::recovery_result recover_in(const fs::path& folder) {
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const files::recovery_result result = files::recover_stopped_commits("bits", "rle3");
  fs::current_path(before);
  return result;
}

TEST_F(FileLayer, StagesBesideManyLeftoversAndRecoveryTakesThemForAnEarlierProcesss) {
  // A process with this one's id left them: ids are reused, and in a
  // container every run has id 1.
  write_file(bits_path, "old bits");
  write_file(rle3_path, "old rle3");
  const std::string pid = std::to_string(
#ifdef _WIN32
      _getpid()
#else
      getpid()
#endif
  );
  for (int n = 0; n < 200; ++n) {
    for (const char* name : {"bits.tmp", "rle3.tmp", "bits.old"}) {
      write_file(folder.path() / (name + pid + "-" + std::to_string(n)), "left");
    }
  }
  stage_both();
  files::discard_file(rle3);
  files::discard_file(bits);
  EXPECT_EQ(entries().size(), 602u);
  const files::recovery_result recovered = recover_in(folder.path());
  EXPECT_EQ(recovered.finished + recovered.undone + recovered.error, 0);
  EXPECT_EQ(read_file(bits_path), "old bits");
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
}

TEST_F(FileLayer, FinishesOrUndoesAStoppedCommit) {
  const std::string id = "1000000000-abc";  // no process has so large an id
  const std::string none = "none";
  // What a stopped run left: the pair, then its own names.
  const struct {
    const char* what;
    std::string bits;
    std::string rle3;
    std::vector<const char*> left;
    std::string bits_after;
    std::string rle3_after;
    int finished;
    int undone;
  } cases[] = {
      {"staged only", "old bits", "old rle3", {"bits.tmp", "rle3.tmp"}, "old bits", "old rle3",
       0, 0},
      {"bits kept, not yet replaced", "old bits", "old rle3",
       {"bits.tmp", "rle3.tmp", "bits.old"}, "old bits", "old rle3", 0, 0},
      {"bits replaced", "new bits", "old rle3", {"rle3.tmp", "bits.old"}, "new bits",
       "new rle3", 1, 0},
      {"bits replaced, none before", "new bits", none, {"rle3.tmp"}, "new bits", "new rle3", 1,
       0},
      {"both replaced", "new bits", "new rle3", {"bits.old"}, "new bits", "new rle3", 0, 0},
      {"rolled back as far as bits", none, "old rle3", {"bits.tmp", "rle3.tmp", "bits.old"},
       "old bits", "old rle3", 0, 1},
      {"rolled back, none before", none, none, {"bits.tmp", "rle3.tmp"}, none, none, 0, 0},
  };
  const auto contents = [](const std::string& path) {
    return fs::exists(path) ? read_file(path) : "none";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove(entry.path());
    }
    for (const auto& [path, bytes] : {std::pair{bits_path, c.bits}, {rle3_path, c.rle3}}) {
      if (bytes != none) {
        write_file(path, bytes);
      }
    }
    for (const char* name : c.left) {
      const std::string tag = name;
      write_file(folder.path() / (tag + id), tag == "bits.tmp"   ? "new bits"
                                             : tag == "rle3.tmp" ? "new rle3"
                                                                 : "old bits");
    }
    const files::recovery_result recovered = recover_in(folder.path());
    EXPECT_EQ(recovered.finished, c.finished);
    EXPECT_EQ(recovered.undone, c.undone);
    EXPECT_EQ(recovered.error, 0);
    EXPECT_EQ(contents(bits_path), c.bits_after);
    EXPECT_EQ(contents(rle3_path), c.rle3_after);
    std::vector<std::string> left;
    for (const char* name : {"bits", "rle3"}) {
      if (fs::exists(folder.path() / name)) {
        left.push_back(name);
      }
    }
    EXPECT_EQ(entries(), left);
  }
}

TEST_F(FileLayer, UndoesAStoppedCommitWhoseSecondFileCannotBePutInPlace) {
  const std::string id = "1000000000-abc";
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "old bits kept" : "no old bits kept");
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove_all(entry.path());
    }
    write_file(bits_path, "new bits");
    fs::create_directories(fs::path(rle3_path) / "inside");
    write_file(folder.path() / ("rle3.tmp" + id), "new rle3");
    if (kept) {
      write_file(folder.path() / ("bits.old" + id), "old bits");
    }
    const files::recovery_result recovered = recover_in(folder.path());
    EXPECT_EQ(recovered.finished, 0);
    if (kept) {
      EXPECT_EQ(recovered.undone, 1);
      EXPECT_EQ(recovered.error, 0);
      EXPECT_EQ(read_file(bits_path), "old bits");
      EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
    } else {
      // Nothing to put back: left for a run to finish once the way is clear.
      EXPECT_EQ(recovered.undone, 0);
      EXPECT_NE(recovered.error, 0);
      EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3", "rle3.tmp" + id}));
    }
  }
}

}  // namespace

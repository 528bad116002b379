// The file layer's promises on every system: staging under fresh names, a
// close or a write that fails, the pair commit and its way back, the
// recovery of what stopped runs left, whole reads.

#include "files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "faults.h"
#include "recovery_support.h"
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
using testing_support::recover_in;
using testing_support::rle3_of;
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
  const files::commit_result committed =
      files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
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
    const files::commit_result committed =
        files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
    files::test_faults = {};
    EXPECT_NE(committed.error, 0);
    EXPECT_EQ(committed.failed, &rle3);
    EXPECT_FALSE(committed.bits_left_new);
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
  // No hard links, and no copy either: for want of room, or as the old
  // bits vanishes under the copy, which is still an old bits not kept.
  for (const int copy_error : {ENOSPC, ENOENT}) {
    SCOPED_TRACE(copy_error);
    write_file(bits_path, "old bits");
    write_file(rle3_path, "old rle3");
    stage_both();
    files::test_faults.backup_error = EPERM;
    files::test_faults.copy_error = copy_error;
    files::test_faults.second_replace_error = EACCES;
    const files::commit_result committed =
        files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
    files::test_faults = {};
    EXPECT_EQ(committed.error, EACCES);
    EXPECT_EQ(committed.failed, &rle3);
    EXPECT_TRUE(committed.bits_left_new);
    EXPECT_EQ(read_file(bits_path), "new bits");
    EXPECT_EQ(read_file(rle3_path), "old rle3");
    EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
  }
}

TEST_F(FileLayer, LeavesNoOldFirstFileBesideANewOneWhenOnlyThePutBackFails) {
  // The old bits was kept, but does not go back, and the new one does: no
  // old bits may stay beside it, to be put back over a later pair.
  write_file(bits_path, "old bits");
  write_file(rle3_path, "old rle3");
  stage_both();
  files::test_faults.second_replace_error = EACCES;
  files::test_faults.put_back_error = EIO;
  const files::commit_result committed =
      files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
  files::test_faults = {};
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_TRUE(committed.bits_left_new);
  EXPECT_FALSE(committed.bits_missing);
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
    const files::commit_result committed =
        files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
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
    int mode_error;
  } cases[] = {
      {"the largest bits", std::string(15000, '1'), true, 0},
      {"an empty bits", "", true, 0},
      {"a file larger than any bits", std::string(15001, '1'), false, 0},
      // A file system that keeps no modes: the copy is kept all the same.
      {"on a file system without fchmod", "old bits", true, EOPNOTSUPP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(bits_path, c.old_bits);
    write_file(rle3_path, "old rle3");
    stage_both();
    files::test_faults.mode_error = c.mode_error;
    files::test_faults.backup_error = EPERM;  // as fs.protected_hardlinks refuses
    files::test_faults.second_replace_error = EACCES;
    const files::commit_result committed =
        files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
    files::test_faults = {};
    EXPECT_EQ(committed.error, EACCES);
    EXPECT_EQ(committed.bits_left_new, !c.put_back);
    EXPECT_EQ(read_file(bits_path), c.put_back ? c.old_bits : "new bits");
    EXPECT_EQ(read_file(rle3_path), "old rle3");
    EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
  }
}

// A copy of the old bits that fails part way is removed: no partial old
// file is left to be taken for one.
TEST_F(FileLayer, RemovesACopyOfTheOldFirstFileThatFailed) {
  write_file(bits_path, "old bits");
  write_file(rle3_path, "old rle3");
  stage_both();
  files::test_faults.backup_error = EPERM;  // as fs.protected_hardlinks refuses
  files::test_faults.zero_writes = 1;       // the copy's write takes nothing
  files::test_faults.second_replace_error = EACCES;
  const files::commit_result committed =
      files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
  files::test_faults = {};
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_TRUE(committed.bits_left_new);
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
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
  // another thread: the write and the close still succeed, and nothing is
  // left.
  being_written = &bits;
  removed_while_open = false;
  files::test_faults.before_each_change = [] {
    if (being_written->temp_name[0] != '\0' && !removed_while_open) {
      std::error_code error;
      removed_while_open = fs::remove(being_written->temp_name, error);
    }
  };
  EXPECT_EQ(files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits), 0);
  files::test_faults = {};
  EXPECT_TRUE(removed_while_open);
  EXPECT_EQ(entries(), std::vector<std::string>{});
  files::discard_file(bits);
  EXPECT_STREQ(bits.temp_name, "");
  being_written = nullptr;
  removed_while_open = false;
}

TEST_F(FileLayer, AClashOnTheSecondStagedNameDrawsANewIdForThePair) {
  write_file(bits_path, "old bits");
  ASSERT_EQ(files::stage_file(bits_path.c_str(), bytes_of("new bits"), bits), 0);
  const std::string id = fs::path(bits.temp_name).filename().string().substr(8);
  write_file(folder.path() / ("rle3.tmp" + id), "planted");
  ASSERT_EQ(files::stage_file(rle3_path.c_str(), bytes_of("new rle3"), rle3), 0);
  const std::string new_id = fs::path(rle3.temp_name).filename().string().substr(8);
  EXPECT_NE(new_id, id);
  EXPECT_EQ(fs::path(bits.temp_name).filename().string(), "bits.tmp" + new_id);
  EXPECT_EQ(files::commit_pair(bits, rle3, testing_support::PAIR_PROOF).error, 0);
  EXPECT_EQ(read_file(bits_path), "new bits");
  EXPECT_EQ(read_file(rle3_path), "new rle3");
  EXPECT_EQ(read_file(folder.path() / ("rle3.tmp" + id)), "planted");
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3", "rle3.tmp" + id}));
}

// The id of a run of a process that no process has: too large an id.
const std::string GONE = "1000000000-1-0123456789abcdef";

TEST_F(FileLayer, TakesLeftoversWithThisProcesssIdForAnEarlierProcesss) {
  // Ids are reused, and in a container every run may have id 1: a name with
  // this process's id but no start time, or another, is not this process's.
  const std::string pid = std::to_string(
#ifdef _WIN32
      _getpid()
#else
      getpid()
#endif
  );
  write_file(bits_path, "1");
  write_file(rle3_path, rle3_of("1"));
  for (const std::string& id : {pid + "-0123456789abcdef", pid + "-1-0123456789abcdef"}) {
    write_file(folder.path() / ("rle3.tmp" + id), rle3_of("0"));
    write_file(folder.path() / ("bits.old" + id), "0");
  }
  const files::recovery_result recovered = recover_in(folder.path());
  EXPECT_EQ(recovered.finished + recovered.undone + recovered.error, 0);
  EXPECT_EQ(read_file(bits_path), "1");
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
}

TEST_F(FileLayer, RecoveryActsOnlyOnWhatTheFilesProve) {
  // Three screens' pairs: the old one, the new one a stopped run staged,
  // and a newer one that a later run committed over its leftovers.
  const std::string old_bits = "0101", new_bits = "1111111111", newer_bits = "110";
  const std::string old_rle3 = rle3_of(old_bits), new_rle3 = rle3_of(new_bits),
                    newer_rle3 = rle3_of(newer_bits);
  // Runs of two bits cost three characters each: an rle3 half as long
  // again as its bits, longer than any bits.
  std::string long_bits = "0";
  while (long_bits.size() + 4 <= 15000) {
    long_bits += "1100";
  }
  const std::string long_rle3 = rle3_of(long_bits);
  const std::string none = "none";
  const struct {
    const char* what;
    std::string bits, rle3;                                 // the pair found
    std::vector<std::pair<const char*, std::string>> left;  // what the run left
    std::string bits_after, rle3_after;
    int finished, undone;
  } cases[] = {
      {"staged only",
       old_bits,
       old_rle3,
       {{"bits.tmp", new_bits}, {"rle3.tmp", new_rle3}},
       old_bits,
       old_rle3,
       0,
       0},
      {"bits kept, not yet replaced",
       old_bits,
       old_rle3,
       {{"bits.tmp", new_bits}, {"rle3.tmp", new_rle3}, {"bits.old", old_bits}},
       old_bits,
       old_rle3,
       0,
       0},
      {"bits replaced",
       new_bits,
       old_rle3,
       {{"rle3.tmp", new_rle3}, {"bits.old", old_bits}},
       new_bits,
       new_rle3,
       1,
       0},
      {"bits replaced, none before",
       new_bits,
       none,
       {{"rle3.tmp", new_rle3}},
       new_bits,
       new_rle3,
       1,
       0},
      {"bits replaced, its rle3 longer than any bits",
       long_bits,
       old_rle3,
       {{"rle3.tmp", long_rle3}, {"bits.old", old_bits}},
       long_bits,
       long_rle3,
       1,
       0},
      {"both replaced", new_bits, new_rle3, {{"bits.old", old_bits}}, new_bits, new_rle3, 0, 0},
      {"rolled back as far as bits",
       none,
       old_rle3,
       {{"bits.tmp", new_bits}, {"rle3.tmp", new_rle3}, {"bits.old", old_bits}},
       old_bits,
       old_rle3,
       0,
       1},
      {"rolled back, none before",
       none,
       none,
       {{"bits.tmp", new_bits}, {"rle3.tmp", new_rle3}},
       none,
       none,
       0,
       0},
      {"a roll-back whose put-back failed too",
       none,
       old_rle3,
       {{"bits.tmp", new_bits}, {"bits.old", old_bits}},
       old_bits,
       old_rle3,
       0,
       1},
      {"a new bits left beside the old rle3, its old one kept",
       new_bits,
       old_rle3,
       {{"bits.old", old_bits}},
       old_bits,
       old_rle3,
       0,
       1},
      {"a stale staged rle3 beside a newer pair",
       newer_bits,
       newer_rle3,
       {{"rle3.tmp", new_rle3}, {"bits.old", old_bits}},
       newer_bits,
       newer_rle3,
       0,
       0},
      {"a lone staged rle3 beside the old pair, as a kill between two discards leaves it",
       old_bits,
       old_rle3,
       {{"rle3.tmp", new_rle3}},
       old_bits,
       old_rle3,
       0,
       0},
      {"a stale staged rle3 beside a torn pair",
       newer_bits,
       old_rle3,
       {{"rle3.tmp", new_rle3}},
       newer_bits,
       old_rle3,
       0,
       0},
      {"a stale kept bits that rle3 does not code",
       none,
       old_rle3,
       {{"bits.old", newer_bits}},
       none,
       old_rle3,
       0,
       0},
      {"a staged rle3 of a longer bits that starts with the one in place",
       "11111",
       old_rle3,
       {{"rle3.tmp", new_rle3}},
       "11111",
       old_rle3,
       0,
       0},
      {"a staged rle3 that is no run code",
       new_bits,
       old_rle3,
       {{"rle3.tmp", "0002"}},
       new_bits,
       old_rle3,
       0,
       0},
  };
  const auto contents = [&](const std::string& path) {
    return fs::exists(path) ? read_file(path) : none;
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
    for (const auto& [tag, bytes] : c.left) {
      write_file(folder.path() / (tag + GONE), bytes);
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

TEST_F(FileLayer, LeavesAStoppedCommitWhoseSecondFileCannotBePutInPlace) {
  // A folder has taken the name rle3: nothing proves that the old bits is
  // rle3's, so all is left for a run to finish once the way is clear.
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "old bits kept" : "no old bits kept");
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove_all(entry.path());
    }
    write_file(bits_path, "1111");
    fs::create_directories(fs::path(rle3_path) / "inside");
    write_file(folder.path() / ("rle3.tmp" + GONE), rle3_of("1111"));
    std::vector<std::string> expected = {"bits", "rle3", "rle3.tmp" + GONE};
    if (kept) {
      write_file(folder.path() / ("bits.old" + GONE), "0");
      expected.insert(expected.begin() + 1, "bits.old" + GONE);
    }
    const files::recovery_result recovered = recover_in(folder.path());
    EXPECT_EQ(recovered.finished + recovered.undone, 0);
    EXPECT_NE(recovered.error, 0);
    EXPECT_EQ(read_file(bits_path), "1111");
    EXPECT_EQ(entries(), expected);
    {
      const fs::path before = fs::current_path();
      fs::current_path(folder.path());
      EXPECT_TRUE(files::stopped_commit_in_folder("bits", "rle3", testing_support::PAIR_PROOF));
      fs::current_path(before);
    }
  }
}

TEST_F(FileLayer, TellsOfAStoppedCommitAndChangesNothing) {
  // What the decoder asks: the names stay as found, stale ones too.
  const struct {
    const char* what;
    std::string bits, rle3, staged_rle3;
    bool stopped;
  } cases[] = {
      {"a commit stopped between its renames", "1111", rle3_of("0"), rle3_of("1111"), true},
      {"stale names beside a pair that agrees", "0", rle3_of("0"), rle3_of("1111"), false},
      // Both files of a run staged, neither renamed: its rle3 codes its own
      // staged bits, not the bits in place, and commits nothing.
      {"an uncommitted run beside a torn pair", "0", rle3_of("1"), rle3_of("1111"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove(entry.path());
    }
    write_file(bits_path, c.bits);
    write_file(rle3_path, c.rle3);
    write_file(folder.path() / ("rle3.tmp" + GONE), c.staged_rle3);
    write_file(folder.path() / ("bits.tmp" + GONE), "1111");
    write_file(folder.path() / ("bits.old" + GONE), "0");
    const std::vector<std::string> before = entries();
    const fs::path here = fs::current_path();
    fs::current_path(folder.path());
    EXPECT_EQ(files::stopped_commit_in_folder("bits", "rle3", testing_support::PAIR_PROOF),
              c.stopped);
    fs::current_path(here);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(read_file(rle3_path), c.rle3);
  }
}

TEST_F(FileLayer, LeavesTheFirstFileMissingAndItsNamesWhenARollBackCannotPutEitherBack) {
  write_file(bits_path, "0");
  write_file(rle3_path, rle3_of("0"));
  ASSERT_EQ(files::stage_file(bits_path.c_str(), bytes_of("1"), bits), 0);
  ASSERT_EQ(files::stage_file(rle3_path.c_str(), bytes_of(rle3_of("1")), rle3), 0);
  files::test_faults.second_replace_error = EACCES;
  files::test_faults.put_back_error = EIO;
  files::test_faults.new_back_error = EIO;
  const files::commit_result committed =
      files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
  files::test_faults = {};
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_FALSE(committed.bits_left_new);
  EXPECT_TRUE(committed.bits_missing);
  EXPECT_FALSE(fs::exists(bits_path));
  EXPECT_EQ(entries().size(), 3u);  // rle3, and bits's old and new versions
  // The next run, when this process is gone, puts the old one back; here
  // this process's names are an earlier one's once it has a new start.
  for (const std::string& name : entries()) {
    if (name != "rle3") {
      const std::string tag = name.substr(0, 8);
      fs::rename(folder.path() / name, folder.path() / (tag + GONE));
    }
  }
  const files::recovery_result recovered = recover_in(folder.path());
  EXPECT_EQ(recovered.undone, 1);
  EXPECT_EQ(read_file(bits_path), "0");
  EXPECT_EQ(entries(), (std::vector<std::string>{"bits", "rle3"}));
}

TEST_F(FileLayer, TakesOnlyWholeRunIdsOfItsOwnShape) {
  write_file(bits_path, "1");
  write_file(rle3_path, rle3_of("1"));
  const std::vector<std::string> kept = {
      "rle3.tmp",                                               // no id
      "rle3.tmp1000000000-",                                    // an empty id
      "rle3.tmp1000000000--0123456789abcdef",                   // an empty start time
      "rle3.tmp1000000000-1-0123456789abcdef0",                 // a random part too long
      "rle3.tmp1000000000-1-0123456789abcde",                   // too short
      "rle3.tmp1000000000_1-0123456789abcdef",                  // wrongly separated
      "rle3.tmp1000000000-1_0123456789abcdef",                  //
      "rle3.tmp1000000000-0123456789abcde",                     // the old shape, too short
      "rle3.tmp1000000000-1-0123456789ABCDEF",                  // upper case
      "rle3.tmp10000000000-1-0123456789abcdef",                 // too large a process id
      "rle3.tmp1000000000-11111111111111111-0123456789abcdef",  // too long a start
      "rle3.old1000000000-1-0123456789abcdef",                  // not a name of the shapes
  };
  for (const std::string& name : kept) {
    write_file(folder.path() / name, rle3_of("0"));
  }
  write_file(bits_path, "0");  // the pair is torn: any of them would mend it
  recover_in(folder.path());
  EXPECT_EQ(entries().size(), kept.size() + 2);
  EXPECT_EQ(read_file(rle3_path), rle3_of("1"));
}

}  // namespace

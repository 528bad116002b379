// The file layer's promises that rest on POSIX alone: pipes that deliver in
// parts, signals that come while the outputs are put in place, and
// symbolic links.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <thread>

#include "faults.h"
#include "files.h"
#include "recovery_support.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_entries;
using testing_support::read_file;
using testing_support::recover_in;
using testing_support::rle3_of;
using testing_support::temp_folder;
using testing_support::write_file;

// An input that is no regular file is refused at once, never waited on: a
// FIFO with no writer would hold the run for good. A link to a regular
// file is read through.
TEST(FileLayerPosix, RefusesAFifoOrASocketAtOnceAndReadsThroughALink) {
  temp_folder folder;
  const std::string fifo = (folder.path() / "colors.bin").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::uint8_t buffer[1000];
  std::size_t size = 0;
  EXPECT_EQ(files::read_file_start(fifo.c_str(), buffer, size), files::NOT_REGULAR_FILE);
  EXPECT_EQ(size, 0u);

  const std::string socket_name = (folder.path() / "screen.bin").string();
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_name.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A socket does not even open (ENXIO): refused all the same.
  EXPECT_NE(files::read_file_start(socket_name.c_str(), buffer, size), 0);
  close(listener);

  write_file(folder.path() / "plain", std::string(1000, 'b'));
  fs::create_symlink("plain", folder.path() / "link");
  EXPECT_EQ(files::read_file_start((folder.path() / "link").c_str(), buffer, size), 0);
  EXPECT_EQ(size, 1000u);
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
  files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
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
  const files::commit_result committed =
      files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
  files::test_faults = {};
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_FALSE(committed.bits_left_new);
  EXPECT_TRUE(fs::is_symlink(bits_path));
  EXPECT_EQ(fs::read_symlink(bits_path), target);
  EXPECT_EQ(read_file(target), "old bits");
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
}

// This process's start time as /proc gives it, the 22nd field.
unsigned long long start_time_of(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')') + 2;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at) + 1;
  }
  return std::stoull(stat.substr(at));
}

std::string hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", value);
  return text;
}

TEST(FileLayerPosix, RecoveryTellsGoneProcessesFromLiveOnes) {
  // Each case leaves a staged rle3 that would mend a torn pair, under the
  // id of the process it names.
  const pid_t zombie = fork();
  if (zombie == 0) {
    _exit(0);
  }
  usleep(100000);              // exited, not reaped: kill(pid, 0) still succeeds
  const pid_t other = fork();  // another process, which runs until it is killed
  if (other == 0) {
    pause();
    _exit(0);
  }
  const pid_t self = getpid();
  const struct {
    const char* what;
    std::string id;
    bool gone;
  } cases[] = {
      {"a zombie", std::to_string(zombie) + "-" + hex(start_time_of(zombie)) + "-0123456789abcdef",
       true},
      {"a live process",
       std::to_string(self) + "-" + hex(start_time_of(self)) + "-0123456789abcdef", false},
      {"a live process under a reused id",
       std::to_string(self) + "-" + hex(start_time_of(self) + 1) + "-0123456789abcdef", true},
      {"a live process, by the name of the version before", "1-0123456789abcdef", false},
      {"another live process",
       std::to_string(other) + "-" + hex(start_time_of(other)) + "-0123456789abcdef", false},
      {"another live process under a reused id",
       std::to_string(other) + "-" + hex(start_time_of(other) + 1) + "-0123456789abcdef", true},
      {"process id 0, which no process has", "0-1-0123456789abcdef", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    write_file(folder.path() / "bits", "1");
    write_file(folder.path() / "rle3", rle3_of("0"));
    write_file(folder.path() / ("rle3.tmp" + c.id), rle3_of("1"));
    EXPECT_EQ(recover_in(folder.path()).finished, c.gone ? 1 : 0);
    EXPECT_EQ(read_file(folder.path() / "rle3"), rle3_of(c.gone ? "1" : "0"));
  }
  // Where the system shows only that a process has the id, neither the
  // zombie nor init can be told gone or running: each staged rle3 stays,
  // and recovery says whose it is. (This process's own id is told by its
  // start time, which it knows.)
  for (const auto& c : cases) {
    if (c.id.starts_with(std::to_string(self) + "-") || c.id.starts_with("0-")) continue;
    SCOPED_TRACE(std::string(c.what) + ", /proc hidden");
    temp_folder folder;
    write_file(folder.path() / "bits", "1");
    write_file(folder.path() / "rle3", rle3_of("0"));
    write_file(folder.path() / ("rle3.tmp" + c.id), rle3_of("1"));
    files::test_faults.processes_hidden = true;
    const files::recovery_result recovered = recover_in(folder.path());
    files::test_faults = {};
    EXPECT_EQ(recovered.finished, 0);
    EXPECT_EQ(recovered.undecided, 1);
    EXPECT_EQ(std::string(recovered.undecided_id), c.id);
    EXPECT_EQ(read_file(folder.path() / "rle3"), rle3_of("0"));
  }
  waitpid(zombie, nullptr, 0);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

// Recovery acts on proof alone: a staged rle3 beside a pair that agrees
// changes nothing, and one whose runs give the bits but whose stream then
// breaks off or holds a stray byte proves nothing.
TEST(FileLayerPosix, RecoveryTakesOnlyWhatTheFilesProve) {
  const std::string gone = "rle3.tmp1000000000-1-0123456789abcdef";
  const struct {
    const char* what;
    std::string present_rle3;
    std::string staged;
  } cases[] = {
      {"a pair that agrees", rle3_of("1"), rle3_of("1")},
      {"a stream with a stray byte after the codes", rle3_of("0"), rle3_of("1") + "x"},
      {"a stream that breaks off in a code", rle3_of("0"), rle3_of("1") + "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    write_file(folder.path() / "bits", "1");
    write_file(folder.path() / "rle3", c.present_rle3);
    write_file(folder.path() / gone, c.staged);
    const files::recovery_result recovered = recover_in(folder.path());
    EXPECT_EQ(recovered.finished, 0);
    EXPECT_EQ(read_file(folder.path() / "rle3"), c.present_rle3);
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
  }
}

int changes_left = 0;

// Stages a new pair over the old one in `folder` and is then sent SIGTERM,
// whose cleanup removes both staged files; SIGKILL ends it before its
// `step`th change of a file from then on.
[[noreturn]] void stage_then_signal(const fs::path& folder, const std::string& bits,
                                    const std::string& rle3, int step) {
  if (chdir(folder.c_str()) != 0 || files::prepare_process() != 0) {
    _exit(100);
  }
  static files::staged_file staged_bits;
  static files::staged_file staged_rle3;
  if (files::stage_file("bits", {bits.data(), bits.size()}, staged_bits) != 0 ||
      files::stage_file("rle3", {rle3.data(), rle3.size()}, staged_rle3) != 0) {
    _exit(101);
  }
  changes_left = step;
  files::test_faults.before_each_change = [] {
    if (--changes_left == 0) {
      kill(getpid(), SIGKILL);
    }
  };
  raise(SIGTERM);
  _exit(102);  // SIGTERM should have ended it
}

TEST(FileLayerPosix, AKillInTheCleanupOfASignalLeavesWhatTheNextRunPutsRight) {
  // Killed before, between or after the cleanup's two removes: the staged
  // rle3 goes first, so that no staged rle3 is ever left alone beside the
  // old pair, and the next run's recovery leaves that pair and nothing else.
  const std::string old_bits = "0101", new_bits = "1111111111";
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed before change " + std::to_string(step));
    ASSERT_LT(step, 10);
    temp_folder folder;
    write_file(folder.path() / "bits", old_bits);
    write_file(folder.path() / "rle3", rle3_of(old_bits));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      stage_then_signal(folder.path(), new_bits, rle3_of(new_bits), step);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    int staged_bits = 0, staged_rle3 = 0;
    for (const std::string& name : folder_entries(folder.path())) {
      staged_bits += name.starts_with("bits.tmp");
      staged_rle3 += name.starts_with("rle3.tmp");
      // The child may have the run id of this process, which staged
      // before: the names as a process that is gone left them.
      if (name.size() > 8) {
        fs::rename(folder.path() / name,
                   folder.path() / (name.substr(0, 8) + "1000000000-1-0123456789abcdef"));
      }
    }
    EXPECT_LE(staged_rle3, staged_bits);
    recover_in(folder.path());
    EXPECT_EQ(read_file(folder.path() / "bits"), old_bits);
    EXPECT_EQ(read_file(folder.path() / "rle3"), rle3_of(old_bits));
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
    if (WTERMSIG(status) == SIGTERM) {
      EXPECT_EQ(step, 3);  // both removes made, then it died of the signal
      break;
    }
  }
}

TEST(FileLayerPosix, RecoveryCountsAProcessItMayNotSignalAsRunning) {
  // Where /proc shows nothing of a process (there is none, or it hides
  // other users' processes), kill(pid, 0) is all there is, and EPERM says
  // that a process runs, as another user's. The recovery runs in a child as
  // another user than the live process's: as root, the user nobody, beside
  // this test's process; else this user, beside init.
  const passwd* nobody = getpwnam("nobody");
  const bool as_root = geteuid() == 0;
  struct stat init;
  if ((as_root && nobody == nullptr) ||
      (!as_root && (stat("/proc/1", &init) != 0 || init.st_uid == geteuid()))) {
    GTEST_SKIP() << "needs root and the user nobody, or an init of another user's";
  }
  const pid_t reaped = fork();
  if (reaped == 0) {
    _exit(0);
  }
  waitpid(reaped, nullptr, 0);
  const struct {
    const char* what;
    pid_t pid;
    bool gone;
  } cases[] = {
      {"another user's live process", as_root ? getpid() : 1, false},
      {"a process that is gone", reaped, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    if (as_root) {
      ASSERT_EQ(chown(folder.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::string staged = "rle3.tmp" + std::to_string(c.pid) + "-1-0123456789abcdef";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (as_root && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                      setuid(nobody->pw_uid) != 0)) {
        _exit(100);
      }
      if (chdir(folder.path().c_str()) != 0) {
        _exit(101);
      }
      // The torn pair that the staged rle3 would mend.
      write_file("bits", "1");
      write_file("rle3", rle3_of("0"));
      write_file(staged, rle3_of("1"));
      files::test_faults.processes_hidden = true;
      _exit(files::recover_stopped_commits("bits", "rle3", testing_support::PAIR_PROOF).finished);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.gone ? 1 : 0);
    EXPECT_EQ(read_file(folder.path() / "rle3"), rle3_of(c.gone ? "1" : "0"));
    EXPECT_EQ(fs::exists(folder.path() / staged), !c.gone);
  }
}

TEST(FileLayerPosix, RecoveryLeavesPlantedAndForeignNamesAlone) {
  const std::string gone = "1000000000-1-0123456789abcdef";
  const passwd* nobody = getpwnam("nobody");
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;  // plants rle3.tmp<gone>
  } cases[] = {
      {"a link to a staged rle3",
       [](const fs::path& name) {
         write_file(name.string() + ".target", rle3_of("1"));
         fs::create_symlink(name.string() + ".target", name);
       }},
      {"a hard link to a file of the user's own",
       [](const fs::path& name) {
         write_file(name.string() + ".target", rle3_of("1"));
         fs::create_hard_link(name.string() + ".target", name);
       }},
      {"a folder", [](const fs::path& name) { fs::create_directory(name); }},
      {"a FIFO", [](const fs::path& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
      {"another user's file",
       [&](const fs::path& name) {
         write_file(name, rle3_of("1"));
         if (geteuid() != 0 || nobody == nullptr) {
           GTEST_SKIP() << "needs root and the user nobody";
         }
         ASSERT_EQ(chown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    write_file(folder.path() / "bits", "1");
    write_file(folder.path() / "rle3", rle3_of("0"));
    const fs::path planted = folder.path() / ("rle3.tmp" + gone);
    c.plant(planted);
    const auto before = folder_entries(folder.path());
    const files::recovery_result recovered = recover_in(folder.path());
    EXPECT_EQ(recovered.finished + recovered.undone + recovered.error, 0);
    EXPECT_EQ(read_file(folder.path() / "rle3"), rle3_of("0"));
    EXPECT_EQ(folder_entries(folder.path()), before);
    EXPECT_FALSE(files::stopped_commit_in_folder((folder.path() / "bits").c_str(),
                                                 (folder.path() / "rle3").c_str(),
                                                 testing_support::PAIR_PROOF));
  }
}

TEST(FileLayerPosix, KeepsAnOldBitsItCannotLinkWithoutReadingThroughALinkOrWaitingOnAFifo) {
  const struct {
    const char* what;
    std::function<void(const fs::path& bits, const fs::path& elsewhere)> make;
    bool put_back;
  } cases[] = {
      {"a regular file of mode 0600",
       [](const fs::path& bits, const fs::path&) {
         write_file(bits, "old bits");
         fs::permissions(bits, fs::perms::owner_read | fs::perms::owner_write);
       },
       true},
      {"a link to a secret",
       [](const fs::path& bits, const fs::path& elsewhere) {
         write_file(elsewhere / "secret", "secret");
         fs::create_symlink(elsewhere / "secret", bits);
       },
       true},
      {"a FIFO",
       [](const fs::path& bits, const fs::path&) { ASSERT_EQ(mkfifo(bits.c_str(), 0600), 0); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    temp_folder elsewhere;
    const fs::path bits_path = folder.path() / "bits";
    const fs::path rle3_path = folder.path() / "rle3";
    c.make(bits_path, elsewhere.path());
    write_file(folder.path() / "rle3", "old rle3");
    struct stat before;
    ASSERT_EQ(lstat(bits_path.c_str(), &before), 0);
    static files::staged_file bits;
    static files::staged_file rle3;
    ASSERT_EQ(files::stage_file(bits_path.c_str(), {"new bits", 8}, bits), 0);
    ASSERT_EQ(files::stage_file(rle3_path.c_str(), {"new rle3", 8}, rle3), 0);
    files::test_faults.backup_error = EPERM;  // as fs.protected_hardlinks refuses
    files::test_faults.second_replace_error = EACCES;
    const files::commit_result committed =
        files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
    files::test_faults = {};
    EXPECT_EQ(committed.error, EACCES);
    EXPECT_EQ(committed.bits_left_new, !c.put_back);
    struct stat after;
    ASSERT_EQ(lstat(bits_path.c_str(), &after), 0);
    if (c.put_back) {
      EXPECT_EQ(after.st_mode, before.st_mode);  // a file of its mode, a link as a link
      if (S_ISLNK(after.st_mode)) {
        EXPECT_EQ(fs::read_symlink(bits_path), elsewhere.path() / "secret");
      } else {
        EXPECT_EQ(read_file(bits_path), "old bits");
      }
    } else {
      EXPECT_EQ(read_file(bits_path), "new bits");
    }
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
  }
}

// Another user's old bits gets no hard link, which in a sticky folder this
// user could not remove again: it is copied, the copy this user's own.
TEST(FileLayerPosix, CopiesAnotherUsersOldBitsRatherThanLinkingIt) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  temp_folder folder;
  const fs::path bits_path = folder.path() / "bits";
  const fs::path rle3_path = folder.path() / "rle3";
  write_file(bits_path, "old bits");
  write_file(rle3_path, "old rle3");
  ASSERT_EQ(chown(bits_path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  static files::staged_file bits;
  static files::staged_file rle3;
  ASSERT_EQ(files::stage_file(bits_path.c_str(), {"new bits", 8}, bits), 0);
  ASSERT_EQ(files::stage_file(rle3_path.c_str(), {"new rle3", 8}, rle3), 0);
  static fs::path kept_in;
  static uid_t kept_owner;
  kept_in = folder.path();
  kept_owner = nobody->pw_uid;
  files::test_faults.between_replaces = [] {
    for (const auto& entry : fs::directory_iterator(kept_in)) {
      struct stat info;
      if (entry.path().filename().string().starts_with("bits.old") &&
          lstat(entry.path().c_str(), &info) == 0) {
        kept_owner = info.st_uid;
      }
    }
  };
  files::test_faults.second_replace_error = EACCES;
  const files::commit_result committed =
      files::commit_pair(bits, rle3, testing_support::PAIR_PROOF);
  files::test_faults = {};
  EXPECT_EQ(committed.error, EACCES);
  EXPECT_FALSE(committed.bits_left_new);
  EXPECT_EQ(kept_owner, geteuid());  // a copy, not a second name of nobody's file
  EXPECT_EQ(read_file(bits_path), "old bits");
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
}

// In a folder that all may write and only owners remove from (sticky), a
// link that another user planted is not followed, as Linux's
// fs.protected_symlinks has it where it is on; the user's own link is.
TEST(FileLayerPosix, FollowsNoLinkAnotherUserPlantedInAStickyFolder) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  temp_folder shared;
  temp_folder elsewhere;
  fs::permissions(shared.path(), static_cast<fs::perms>(01777));
  const fs::path secret = elsewhere.path() / "secret";
  write_file(secret, "secret");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = shared.path() / "colors.bin";
  fs::create_symlink(secret, link);
  std::array<std::uint8_t, 16> buffer;
  std::size_t size = 0;
  EXPECT_EQ(files::read_file_start(link.c_str(), buffer, size), 0);  // the user's own link
  ASSERT_EQ(lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(files::read_file_start(link.c_str(), buffer, size), EACCES);
  EXPECT_EQ(size, 0u);
  // Not sticky: the folder's owner has let others plant what they like.
  fs::permissions(shared.path(), static_cast<fs::perms>(0777));
  EXPECT_EQ(files::read_file_start(link.c_str(), buffer, size), 0);
}

// A file whose write fails is closed all the same: a run that goes on
// (the commit after a failed copy, say) has no descriptor less.
TEST(FileLayerPosix, ClosesAFileWhoseWriteFailed) {
  temp_folder folder;
  auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  static files::staged_file staged;
  const auto before = open_descriptors();
  files::test_faults.zero_writes = 1;
  EXPECT_EQ(files::stage_file((folder.path() / "bits").c_str(), {"new bits", 8}, staged), EIO);
  files::test_faults = {};
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{});
}

}  // namespace

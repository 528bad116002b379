// screen-encoder.exe and screen-decoder.exe as a Windows user runs them:
// the files they write and what they print on the fixtures, with the map
// and the messages as text (CR LF line ends) and the streams byte for byte;
// and the file layer's console handler as the system calls it.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "files.h"
#include "recovery_support.h"
#include "run_program_windows.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_entries;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::run_result;
using testing_support::temp_folder;
using testing_support::write_file;

const fs::path SAMPLE = testing_support::fixture_folder("sample");
const fs::path ENCODER = ENCODER_PATH;
const fs::path DECODER = DECODER_PATH;

// `text` as a text stream writes it on Windows.
std::string with_crlf(const std::string& text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

class WindowsRun : public ::testing::Test {
 protected:
  void use_inputs(const fs::path& source) {
    fs::copy_file(source / "colors.bin", folder.path() / "colors.bin");
    fs::copy_file(source / "screen.bin", folder.path() / "screen.bin");
  }
  std::string output(const char* name) { return read_file(folder.path() / name); }

  temp_folder folder;
};

TEST_F(WindowsRun, EncodesEveryFixtureWithTheMapAsText) {
  for (const testing_support::fixture& fixture : testing_support::all_fixtures()) {
    SCOPED_TRACE(fixture.name);
    temp_folder case_folder;
    const fs::path& expected = fixture.folder;
    fs::copy_file(expected / "colors.bin", case_folder.path() / "colors.bin");
    fs::copy_file(expected / "screen.bin", case_folder.path() / "screen.bin");
    const run_result result = run_program(ENCODER, case_folder.path());
    EXPECT_EQ(result.exit_status, 0u);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, with_crlf(read_file(expected / "stdout")));
    EXPECT_EQ(read_file(case_folder.path() / "bits"), read_file(expected / "bits"));
    EXPECT_EQ(read_file(case_folder.path() / "rle3"), read_file(expected / "rle3"));
  }
}

TEST_F(WindowsRun, ReplacesLongerOldOutputsWhole) {
  use_inputs(testing_support::fixture_folder("ten-sixes"));
  write_file(folder.path() / "bits", std::string(30000, '1'));
  write_file(folder.path() / "rle3", std::string(30000, '0'));
  EXPECT_EQ(run_program(ENCODER, folder.path()).exit_status, 0u);
  EXPECT_EQ(output("bits"), read_file(testing_support::fixture_folder("ten-sixes") / "bits"));
  EXPECT_EQ(output("rle3"), read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

TEST_F(WindowsRun, ReportsAMissingInput) {
  write_file(folder.path() / "screen.bin", std::string(1000, '\x01'));
  const run_result result = run_program(ENCODER, folder.path());
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(result.err, "screen-encoder: cannot read colors.bin: No such file or directory\r\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"screen.bin"});
}

TEST_F(WindowsRun, KeepsBitsWhenAFolderIsNamedRle3) {
  use_inputs(SAMPLE);
  write_file(folder.path() / "bits", "old bits");
  fs::create_directories(folder.path() / "rle3" / "inside");
  const run_result result = run_program(ENCODER, folder.path());
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(result.err, "screen-encoder: cannot replace rle3: Is a directory\r\n");
  EXPECT_EQ(output("bits"), "old bits");
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

TEST_F(WindowsRun, RefusesAReadOnlyOutputBeforeWritingAnything) {
  use_inputs(SAMPLE);
  write_file(folder.path() / "bits", "old bits");
  write_file(folder.path() / "rle3", "old rle3");
  fs::permissions(folder.path() / "bits", fs::perms::owner_write, fs::perm_options::remove);
  const run_result result = run_program(ENCODER, folder.path());
  fs::permissions(folder.path() / "bits", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(result.err, "screen-encoder: cannot replace bits: Permission denied\r\n");
  EXPECT_EQ(output("bits"), "old bits");
  EXPECT_EQ(output("rle3"), "old rle3");
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "colors.bin", "rle3", "screen.bin"}));
}

TEST_F(WindowsRun, DecoderVerifiesAndWritesTheBitsWithNoCarriageReturn) {
  use_inputs(SAMPLE);
  ASSERT_EQ(run_program(ENCODER, folder.path()).exit_status, 0u);
  const run_result verified = run_program(DECODER, folder.path());
  EXPECT_EQ(verified.exit_status, 0u);
  EXPECT_EQ(verified.out.rfind("rle3 matches colors.bin and screen.bin: ", 0), 0u);
  EXPECT_EQ(verified.out.substr(verified.out.size() - 2), "\r\n");
  const run_result bits = run_program(DECODER, folder.path(), L" --bits");
  EXPECT_EQ(bits.exit_status, 0u);
  EXPECT_EQ(bits.out, output("bits"));

  fs::remove(folder.path() / "rle3");
  const run_result missing = run_program(DECODER, folder.path());
  EXPECT_EQ(missing.exit_status, 2u);
  EXPECT_EQ(missing.err, "screen-decoder: cannot read rle3: No such file or directory\r\n");
}

TEST_F(WindowsRun, FinishesTheCommitOfAStoppedRunBeforeAnythingElse) {
  // As a run killed between its two replaces leaves the folder; no process
  // has an odd id.
  const std::string stopped = "999999999-1-0000000000000abc";
  fs::copy_file(SAMPLE / "screen.bin", folder.path() / "screen.bin");
  write_file(folder.path() / "bits", read_file(SAMPLE / "bits"));
  write_file(folder.path() / "rle3",
             read_file(testing_support::fixture_folder("ten-sixes") / "rle3"));
  write_file(folder.path() / ("rle3.tmp" + stopped), read_file(SAMPLE / "rle3"));
  write_file(folder.path() / ("bits.old" + stopped),
             read_file(testing_support::fixture_folder("ten-sixes") / "bits"));
  const run_result result = run_program(ENCODER, folder.path());
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(result.err,
            "screen-encoder: finished the commit of a run that was stopped: bits and rle3 are "
            "its pair\r\n"
            "screen-encoder: cannot read colors.bin: No such file or directory\r\n");
  EXPECT_EQ(output("rle3"), read_file(SAMPLE / "rle3"));
  EXPECT_EQ(folder_entries(folder.path()),
            (std::vector<std::string>{"bits", "rle3", "screen.bin"}));
}

TEST(WindowsRecovery, CountsAProcessItMayNotOpenAsRunning) {
  // OpenProcess is denied to another user's process: it runs all the same,
  // and the staged rle3 named after it is left alone. The live one is this
  // runner again, started suspended; no process has an odd id.
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command_line = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION live = {};
  ASSERT_TRUE(CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &live));
  const struct {
    const char* what;
    unsigned long id;
    bool gone;
  } cases[] = {
      {"a process that runs", live.dwProcessId, false},
      {"no process", 999999999, true},
  };
  const fs::path before = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_folder folder;
    const std::string staged = "rle3.tmp" + std::to_string(c.id) + "-1-0000000000000abc";
    write_file(folder.path() / "bits", read_file(SAMPLE / "bits"));
    write_file(folder.path() / "rle3", "old rle3");
    write_file(folder.path() / staged, read_file(SAMPLE / "rle3"));
    fs::current_path(folder.path());
    files::test_faults.processes_hidden = true;
    const files::recovery_result recovered =
        files::recover_stopped_commits("bits", "rle3", testing_support::PAIR_PROOF);
    files::test_faults = {};
    fs::current_path(before);
    EXPECT_EQ(recovered.finished, c.gone ? 1 : 0);
    EXPECT_EQ(read_file(folder.path() / "rle3"),
              c.gone ? read_file(SAMPLE / "rle3") : std::string("old rle3"));
    EXPECT_EQ(fs::exists(folder.path() / staged), !c.gone);
  }
  TerminateProcess(live.hProcess, 9);
  WaitForSingleObject(live.hProcess, INFINITE);
  CloseHandle(live.hThread);
  CloseHandle(live.hProcess);
}

// The console handler leaves the file layer held for ever, as it would in a
// process about to end, so its test runs in a process of its own: this
// runner again, told so by this variable, which names the folder.
constexpr const wchar_t* CONSOLE_CHILD = L"SCREEN_TEST_CONSOLE_CHILD";

std::atomic<bool> handler_returned{false};
std::atomic<bool> process_would_end{false};
bool handler_waited = false;
std::thread handler;

// Stages bits, rle3 and a file that is not committed, and commits the pair
// with the handler called between the two replaces, from another thread as
// the system calls it. Returns: the exit status for the parent to check.
int commit_with_a_console_event() {
  if (files::prepare_process() != 0) {
    return 10;
  }
  static files::staged_file bits;
  static files::staged_file rle3;
  static files::staged_file other;
  if (files::stage_file("bits", {"new bits", 8}, bits) != 0 ||
      files::stage_file("rle3", {"new rle3", 8}, rle3) != 0 ||
      files::stage_file("other", {"other", 5}, other) != 0) {
    return 11;
  }
  files::test_faults.between_replaces = [] {
    handler = std::thread([] {
      process_would_end = files::console_event_for_tests();
      handler_returned = true;
    });
    Sleep(300);
    handler_waited = !handler_returned;
  };
  if (files::commit_pair(bits, rle3, testing_support::PAIR_PROOF).error != 0) {
    return 12;
  }
  handler.join();
  if (!process_would_end) {
    return 15;  // the handler kept the process alive
  }
  return handler_waited ? 0 : 13;
}

TEST(WindowsConsole, TheHandlerWaitsForACommitThenRemovesTheStagedFiles) {
  wchar_t child_folder[MAX_PATH];
  if (GetEnvironmentVariableW(CONSOLE_CHILD, child_folder, MAX_PATH) > 0) {
    // Exits at once: the files stay held, and gtest would go on.
    ExitProcess(SetCurrentDirectoryW(child_folder) ? commit_with_a_console_event() : 14);
  }
  temp_folder folder;
  write_file(folder.path() / "bits", "old bits");
  write_file(folder.path() / "rle3", "old rle3");
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  SetEnvironmentVariableW(CONSOLE_CHILD, folder.path().wstring().c_str());
  const run_result result = run_program(self, folder.path(), L" --gtest_filter=WindowsConsole.*");
  SetEnvironmentVariableW(CONSOLE_CHILD, nullptr);
  EXPECT_EQ(result.exit_status, 0u) << result.out << result.err;
  EXPECT_EQ(read_file(folder.path() / "bits"), "new bits");
  EXPECT_EQ(read_file(folder.path() / "rle3"), "new rle3");
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"bits", "rle3"}));
}

// A runner that takes the folder's lock and waits to be killed: this
// runner again, told so by this variable, which names the folder.
constexpr const wchar_t* LOCK_CHILD = L"SCREEN_TEST_LOCK_CHILD";

TEST(WindowsLock, ARunTakesTheLockThatAKilledHolderAbandoned) {
  wchar_t child_folder[MAX_PATH];
  if (GetEnvironmentVariableW(LOCK_CHILD, child_folder, MAX_PATH) > 0) {
    SetCurrentDirectoryW(child_folder);
    const files::folder_lock lock = files::lock_working_folder([](const char*) {});
    write_file("held", lock.held ? "held" : "not held");
    Sleep(INFINITE);
  }
  // Killed before the run starts, the holder takes the lock with it; killed
  // while the run waits, it leaves the run a lock that the system reports
  // abandoned, and the run's all the same.
  for (const bool while_waiting : {false, true}) {
    SCOPED_TRACE(while_waiting ? "killed while the run waits" : "killed before the run");
    temp_folder folder;
    const std::string stopped = "999999999-1-0000000000000abc";
    fs::copy_file(SAMPLE / "screen.bin", folder.path() / "screen.bin");
    write_file(folder.path() / "bits", read_file(SAMPLE / "bits"));
    write_file(folder.path() / "rle3", "old rle3");
    write_file(folder.path() / ("rle3.tmp" + stopped), read_file(SAMPLE / "rle3"));
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    SetEnvironmentVariableW(LOCK_CHILD, folder.path().wstring().c_str());
    std::wstring command_line = L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsLock.*";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder = {};
    const BOOL started = CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &holder);
    SetEnvironmentVariableW(LOCK_CHILD, nullptr);
    ASSERT_TRUE(started);
    for (int tries = 0; tries < 1000 && !fs::exists(folder.path() / "held"); ++tries) {
      Sleep(10);
    }
    Sleep(50);
    EXPECT_EQ(read_file(folder.path() / "held"), "held");
    fs::remove(folder.path() / "held");
    run_result result;
    std::thread run;
    if (while_waiting) {
      run = std::thread([&] { result = run_program(ENCODER, folder.path()); });
      Sleep(500);  // well inside the run's two seconds of patience
    }
    TerminateProcess(holder.hProcess, 9);
    WaitForSingleObject(holder.hProcess, INFINITE);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
    if (while_waiting) {
      run.join();
    } else {
      result = run_program(ENCODER, folder.path());
    }
    EXPECT_EQ(result.exit_status, 1u);
    EXPECT_EQ(result.err,
              "screen-encoder: finished the commit of a run that was stopped: bits and rle3 are "
              "its pair\r\n"
              "screen-encoder: cannot read colors.bin: No such file or directory\r\n");
    EXPECT_EQ(read_file(folder.path() / "rle3"), read_file(SAMPLE / "rle3"));
  }
}

}  // namespace

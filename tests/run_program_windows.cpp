// The Windows runner of the process tests (run_program_windows.h).

#include "run_program_windows.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// A file handle that a started program inherits.
HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle as inheritable; without it the child could not use the handle it is
  // given as a standard stream.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

run_result run_program(const fs::path& program, const fs::path& folder,
                       const std::wstring& arguments) {
  temp_folder capture;
  const HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable(capture.path() / "out", GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable(capture.path() / "err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // Quoted because the path may contain spaces. The arguments bring their own leading space, so L"
  // -x" gives "C:\my dir\a.exe" -x.
  std::wstring command_line = L"\"" + program.wstring() + L"\"" + arguments;
  PROCESS_INFORMATION process = {};
  run_result result;
  // CreateProcessW may write into the command line, hence a modifiable string. The TRUE lets the
  // child inherit the three handles.
  if (CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, folder.wstring().c_str(), &startup, &process)) {
    // Asked before the program ends, GetExitCodeProcess would give STILL_ACTIVE instead of its
    // exit status.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &result.exit_status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
  }
  // Closed whether or not the program started; the files were opened without delete sharing, so an
  // open handle would keep them from being removed.
  for (const HANDLE handle : {in, out, err}) {
    CloseHandle(handle);
  }
  result.out = read_file(capture.path() / "out");
  result.err = read_file(capture.path() / "err");
  return result;
}

}  // namespace testing_support

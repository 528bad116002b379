// Runs a program as a Windows console user would, for the process tests:
// standard input from the null device, standard output and error into
// files, which are read back once it has ended.

#ifndef SCREEN_ENCODER_TESTS_RUN_PROGRAM_WINDOWS_H
#define SCREEN_ENCODER_TESTS_RUN_PROGRAM_WINDOWS_H

#include <windows.h>

#include <filesystem>
#include <string>

namespace testing_support {

struct run_result {
  DWORD exit_status = 0xFFFFFFFF;  // left so when the program cannot start
  std::string out;
  std::string err;
};

// Runs `program` in `folder` with `arguments` (each with a space in front)
// and waits for it. A program that cannot start is a test failure.
run_result run_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                       const std::wstring& arguments = L"");

}  // namespace testing_support

#endif  // SCREEN_ENCODER_TESTS_RUN_PROGRAM_WINDOWS_H

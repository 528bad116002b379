// screen-advisor.exe as a Windows user runs it: the advice as text with
// CR LF line ends, its JSON and SVG forms, and the messages of a missing
// input and a wrong command line.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "run_program_windows.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_program;
using testing_support::run_result;
using testing_support::temp_folder;

const fs::path SAMPLE = testing_support::fixture_folder("sample");
const fs::path ADVISOR = ADVISOR_PATH;

// Runs the advisor in `folder` with `arguments`.
run_result advise(const fs::path& folder, const std::wstring& arguments = L"") {
  // Callers begin `arguments` with a space, as in L" --svg".
  return run_program(ADVISOR, folder, arguments);
}

// Every line of `text` ends in CR LF.
bool crlf_only(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test for i == 0 comes first, so text[i - 1] is never read before the start. A '\r' on
    // its own passes.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  // Empty text fails, and so does text whose last line is not ended, such as "a\r\nb".
  return !text.empty() && text.ends_with("\r\n");
}

class WindowsAdvisorRun : public ::testing::Test {
 protected:
  // Called by the test that needs inputs; otherwise the folder stays empty, which the
  // missing-input test relies on.
  void use_sample() {
    fs::copy_file(SAMPLE / "colors.bin", folder.path() / "colors.bin");
    fs::copy_file(SAMPLE / "screen.bin", folder.path() / "screen.bin");
  }
  temp_folder folder;
};

TEST_F(WindowsAdvisorRun, AdvisesOnTheSampleAsText) {
  use_sample();
  const run_result text = advise(folder.path());
  EXPECT_EQ(text.exit_status, 0u);
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(text.out.starts_with("rle3: 1643 bits, 206 bytes packed eight bits to a byte\r\n"))
      << text.out.substr(0, 200);
  EXPECT_TRUE(crlf_only(text.out));
  // The line ends on both sides pin the whole row. Its figures fit the total above: 1643 - 1139 =
  // 504 bits, and 206 - 143 = 63 bytes, as 1139 bits round up to 143 bytes.
  EXPECT_NE(text.out.find("\r\n   14     0    100       1139    504     63\r\n"),
            std::string::npos);

  // With a tried change the leading size is the one after it, 1173 bits or 147 bytes, and the 1643
  // of the plain run moves to rle3_bits_before.
  const run_result json = advise(folder.path(), L" --json --try 14=6");
  EXPECT_EQ(json.exit_status, 0u);
  EXPECT_TRUE(json.out.starts_with("{\r\n  \"rle3_bits\": 1173,\r\n  \"rle3_bytes\": 147,"))
      << json.out.substr(0, 200);
  EXPECT_NE(json.out.find("\"tried\": {\"changes\": [\"14=6\"], \"rle3_bits_before\": 1643}"),
            std::string::npos);

  const run_result svg = advise(folder.path(), L" --svg");
  EXPECT_EQ(svg.exit_status, 0u);
  EXPECT_TRUE(svg.out.ends_with("</svg>\r\n"));
}

TEST_F(WindowsAdvisorRun, NamesAMissingInputAndAWrongArgument) {
  run_result result = advise(folder.path());
  EXPECT_EQ(result.exit_status, 1u);
  EXPECT_EQ(result.err, "screen-advisor: cannot read colors.bin: No such file or directory\r\n");
  // colors.bin is still missing, yet the status is 2 and the message is about --top: the arguments
  // are checked before any input is read.
  result = advise(folder.path(), L" --top many");
  EXPECT_EQ(result.exit_status, 2u);
  EXPECT_TRUE(
      result.err.starts_with("screen-advisor: --top: 'many' is not a number from 0 to 16000\r\n"
                             "screen-advisor: usage: screen-advisor "))
      << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace

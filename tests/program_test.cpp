// The exit statuses that program.h names for each program are the ones its
// man page's EXIT STATUS lists, no more and no fewer.

#include "program.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "test_folder.h"

namespace {

// The statuses that the EXIT STATUS section of man page `page` lists, each
// a ".B N" after a ".TP".
std::set<int> statuses_in_man_page(const std::string& page) {
  std::istringstream lines(testing_support::read_file(std::string(MAN_DIR) + "/" + page));
  std::set<int> found;
  bool in_section = false;
  bool tagged = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) {
      in_section = line == ".SH EXIT STATUS";
    } else if (in_section && line == ".TP") {
      tagged = true;
      continue;
    } else if (in_section && tagged && line.starts_with(".B ")) {
      found.insert(std::stoi(line.substr(3)));
    }
    tagged = false;
  }
  return found;
}

TEST(ExitStatus, EachProgramsNamedStatusesAreItsManPages) {
  using namespace program;
  EXPECT_EQ(statuses_in_man_page("screen-encoder.1"),
            (std::set<int>{encoder_status::DONE, encoder_status::FAILED}));
  EXPECT_EQ(
      statuses_in_man_page("screen-decoder.1"),
      (std::set<int>{decoder_status::MATCH, decoder_status::MISMATCH, decoder_status::TROUBLE}));
  EXPECT_EQ(
      statuses_in_man_page("screen-advisor.1"),
      (std::set<int>{advisor_status::DONE, advisor_status::TROUBLE, advisor_status::WRONG_USE}));
  // The decoder's statuses are cmp(1)'s: a mismatch is 1, trouble 2.
  EXPECT_EQ(decoder_status::MISMATCH, 1);
  EXPECT_EQ(decoder_status::TROUBLE, 2);
}

}  // namespace

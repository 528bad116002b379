// screen-advisor as a user runs it: the advice on a screen worked out by
// hand, the notes on inputs of other sizes, --try against the encoder's own
// figure, a wrong command line named, a missing input, and no file written.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folder_entries;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_folder;
using testing_support::write_file;

// These constants are set before main runs. The tests copy from SAMPLE into their own folder and
// read it, but never write to it, so a test that changes colors.bin leaves the fixture as it was.
const fs::path SAMPLE = testing_support::fixture_folder("sample");
const std::string ENCODER = ENCODER_PATH;
const std::string ADVISOR = ADVISOR_PATH;
const fs::path EXPECTED = ADVISOR_EXPECTED_DIR;
// The whole usage line, with the program's name in front and a newline at the end. The error test
// compares it in full, and the help test cuts off the "screen-advisor: " prefix first, so a new
// option in the program's usage has to be added here too.
const std::string USAGE =
    "screen-advisor: usage: screen-advisor [--try A=B|@C=B[,...]] [--blank CODES [--keep-look]] "
    "[--plan N | --optimize] [--top N] [--json | --svg [--scale BITS]] [--write-colors FILE] "
    "[FOLDER...] | --help | --version\n";

// googletest makes a new object of this class for each test, so files that one test writes or
// replaces do not reach the next. The programs run in `folder`, which is why the tests can pass
// relative names such as colors.bin and expect the same names in messages.
class AdvisorRun : public ::testing::Test {
 protected:
  // copy_file without an option throws when the target exists, so this works once in a folder that
  // has neither file. Tests that put colors.bin back later copy it with overwrite_existing
  // instead.
  void use_sample() {
    fs::copy_file(SAMPLE / "colors.bin", folder.path() / "colors.bin");
    fs::copy_file(SAMPLE / "screen.bin", folder.path() / "screen.bin");
  }

  // Runs the advisor with standard output and standard error kept apart in the result. With no
  // arguments it gives the default text advice on the folder's two planes.
  testing_support::run_result advise(std::vector<std::string> arguments = {}) {
    testing_support::run_options options;
    options.arguments = std::move(arguments);
    return run_program(ADVISOR, folder.path(), options);
  }

  // The size of the rle3 that screen-encoder writes for the folder's planes.
  std::size_t encoded_size() {
    // The encoder leaves its rle3 in the folder, one character '0' or '1' for each bit, so the
    // file's size in bytes is the figure that the advisor prints as bits. This is EXPECT and not
    // ASSERT because ASSERT can return only from a void function.
    EXPECT_EQ(run_program(ENCODER, folder.path()).exit_status, 0);
    return read_file(folder.path() / "rle3").size();
  }

  temp_folder folder;
};

// Worked out by hand in tests/advisor/README.md.
TEST_F(AdvisorRun, AdvisesOnASmallKnownScreen) {
  // The strings are built from a count and a character because a plain literal would end at its
  // first zero byte. Both planes come out at exactly 1000 bytes, so no note about a size appears
  // in the advice.
  write_file(folder.path() / "colors.bin", std::string(7, '\6') + std::string(993, '\0'));
  write_file(folder.path() / "screen.bin", std::string(1000, '\0'));
  const auto result = advise();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The advice is compared whole, so a change to any heading, column width or figure in the text
  // form needs the expected file changed with it.
  EXPECT_EQ(result.out, read_file(EXPECTED / "seven-sixes.txt"));
  // It writes no file.
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"colors.bin", "screen.bin"}));
}

TEST_F(AdvisorRun, NotesInputsThatAreNotExactly1000Bytes) {
  const std::string colors = read_file(SAMPLE / "colors.bin");
  const std::string screen = read_file(SAMPLE / "screen.bin");
  const struct {
    std::string colors, screen;
    std::vector<std::string> notes;
  } cases[] = {
      {std::string("\x00\x04", 2) + colors,
       screen,
       {"colors.bin holds 1002 bytes: the encoder reads the first 1000 and ignores the last 2; if "
        "the file starts with a 2-byte header (a load address), the picture moves two cells to "
        "the right and its last two cells are lost"}},
      {colors + "x",
       screen + std::string(5000, 'x'),
       {"colors.bin holds 1001 bytes: the encoder reads the first 1000 and ignores the last one",
        "screen.bin holds 6000 bytes: the encoder reads the first 1000 and ignores the other "
        "5000"}},
      {colors.substr(0, 999),
       screen + "abc",
       {"colors.bin holds 999 bytes, not 1000: the encoder takes cell 999 as empty",
        "screen.bin holds 1003 bytes: the encoder reads the first 1000 and ignores the other 3"}},
      {colors,
       screen.substr(0, 600),
       {"screen.bin holds 600 bytes, not 1000: the character pass codes cells 600 to 999 with what "
        "the colour passes left there"}},
      {"",
       screen,
       {"colors.bin holds 0 bytes, not 1000: the encoder takes cells 0 to 999 as empty"}},
      {colors.substr(0, 500) + '\xff' + colors.substr(501),
       screen,
       {"the colour plane holds 0xFF in 1 cell among 1 to 999: the walks step over it, which "
        "yield no bit, and each pass meets its first 1 cell again at its end"}},
      // Cell 999 counts, cell 0 does not.
      {'\xff' + colors.substr(1, 500) + '\xff' + colors.substr(502, 497) + '\xff',
       screen,
       {"the colour plane holds 0xFF in 2 cells among 1 to 999: the walks step over them, which "
        "yield no bit, and each pass meets its first 2 cells again at its end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes[0]);
    write_file(folder.path() / "colors.bin", c.colors);
    write_file(folder.path() / "screen.bin", c.screen);
    const auto result = advise();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::size_t bits = encoded_size();
    std::string expected = "rle3: " + std::to_string(bits) + " bits, " +
                           std::to_string((bits + 7) / 8) + " bytes packed eight bits to a byte\n";
    for (const std::string& note : c.notes) expected += "note: " + note + "\n";
    EXPECT_TRUE(result.out.starts_with(expected + "\n")) << result.out.substr(0, 600);
  }
}

// --try changes the colours first, all at once; the figure after it is the
// encoder's for the changed planes.
TEST_F(AdvisorRun, TriesRecoloringsFirst) {
  use_sample();
  // 1=2 and 2=1 together are a swap. Made one after the other they would turn every 1 into 2 and
  // then back, leaving no 2 at all, so this list tells changes made at once from changes made in
  // turn.
  const auto result = advise({"--try", "14=6,1=2,2=1"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string colors = read_file(SAMPLE / "colors.bin");
  // One chained choice on the old value changes each cell at most once, which mirrors the swap. A
  // replacement of 1 and then of 2 would merge the two colours.
  for (char& c : colors) c = c == 14 ? 6 : c == 1 ? 2 : c == 2 ? 1 : c;
  write_file(folder.path() / "colors.bin", colors);
  const std::size_t after = encoded_size();
  EXPECT_TRUE(result.out.starts_with(
      "rle3 before --try 14=6,1=2,2=1: 1643 bits, 206 bytes packed eight bits to a byte\n"
      "rle3 after it: " +
      std::to_string(after) + " bits, " + std::to_string((after + 7) / 8) + " bytes"))
      << result.out.substr(0, 300);
  // The advice that follows is on the changed screen: what it lists first
  // is what the encoder gives.
  const std::string head = "single-cell changes that save bits (the best 3 of ";
  // The next run has to start from the unchanged plane, or --try would swap the colours back. The
  // string `colors` still holds the changed plane, against which the listed change is checked
  // below.
  fs::copy_file(SAMPLE / "colors.bin", folder.path() / "colors.bin",
                fs::copy_options::overwrite_existing);
  // This run also covers the forms --try=LIST and --top=N. The heading searched for stops before
  // the total, so the test does not depend on how many changes save bits.
  const auto top = advise({"--try=14=6,1=2,2=1", "--top=3"});
  const std::size_t at = top.out.find(head);
  ASSERT_NE(at, std::string::npos) << top.out;
  // The inner find ends the heading line and the outer one the line of column names, so the row
  // starts one character later. The six columns read below take 41 characters, so 54 are enough.
  const std::string row = top.out.substr(top.out.find('\n', top.out.find('\n', at) + 1) + 1, 54);
  int cell = 0, r = 0, column = 0, from = 0, to = 0, bits = 0;
  // sscanf skips the padding and returns how many numbers it read. A row such as "452 11 12 10 0
  // 1621" gives cell 452, row 11, column 12, from 10, to 0 and a size of 1621 bits. Without all
  // six the checks below would use zeros.
  ASSERT_EQ(std::sscanf(row.c_str(), "%d %d %d %d %d %d", &cell, &r, &column, &from, &to, &bits), 6)
      << row;
  // The cast keeps a colour above 127 from turning negative where char is signed. A match shows
  // that the list was worked out on the plane after --try, not on the file as read.
  EXPECT_EQ(static_cast<unsigned char>(colors.at(cell)), from);
  colors.at(cell) = static_cast<char>(to);
  write_file(folder.path() / "colors.bin", colors);
  // The sixth column is the size of the whole screen after the change, not the saving, so it must
  // equal the encoder's figure.
  EXPECT_EQ(encoded_size(), static_cast<std::size_t>(bits));
}

TEST_F(AdvisorRun, RejectsAWrongCommandLineNamingTheArgument) {
  use_sample();
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--json", "--svg"}, "--json and --svg cannot be used together"},
      {{"--svg", "--svg"}, "--svg is given twice"},
      {{"--help", "--json"}, "--help and --json cannot be used together"},
      {{"--top", "3", "--version"}, "--version stands alone: it takes no other option"},
      {{"--try"}, "--try needs a list of changes A=B, as in 14=6"},
      {{"--try", "14"}, "--try: '14' is no change A=B of two colour values from 0 to 255"},
      {{"--try", "14=6,"}, "--try: '' is no change A=B of two colour values from 0 to 255"},
      {{"--try=256=1"}, "--try: '256=1' is no change A=B of two colour values from 0 to 255"},
      {{"--try", "1=x"}, "--try: '1=x' is no change A=B of two colour values from 0 to 255"},
      {{"--try", "1=2,1=3"}, "--try: colour 1 is changed twice"},
      {{"--try", "1=2", "--try", "3=4"}, "--try is given twice; give all the changes in one list"},
      {{"--top"}, "--top needs a number"},
      {{"--top", "-1"}, "--top: '-1' is not a number from 0 to 16000"},
      {{"--top=16001"}, "--top: '16001' is not a number from 0 to 16000"},
      {{"--top", "3", "--top", "4"}, "--top is given twice"},
      {{"--svg", "--scale"}, "--scale needs a number of bits"},
      {{"--svg", "--scale", "0"},
       "--scale: '0' is not a number of bits above 0 and at most 100000"},
      {{"--svg", "--scale=x"}, "--scale: 'x' is not a number of bits above 0 and at most 100000"},
      {{"--svg", "--scale=1e6"},
       "--scale: '1e6' is not a number of bits above 0 and at most 100000"},
      {{"--svg", "--scale", "2", "--scale", "3"}, "--scale is given twice"},
      {{"--scale", "2"}, "--scale goes with --svg only"},
      {{"--json", "--scale=2"}, "--scale goes with --svg only"},
      {{"--try", "@1000=1"},
       "--try: '@1000=1' is no cell change @C=B of a cell from 0 to 999 to a value from 0 to 255"},
      {{"--try", "@5=256"},
       "--try: '@5=256' is no cell change @C=B of a cell from 0 to 999 to a value from 0 to 255"},
      {{"--try", "@5=1,1=2,@5=3"}, "--try: cell 5 is set twice"},
      {{"--blank", "32,256"},
       "--blank: '256' is no character code from 0 to 255, nor a range A-B of them"},
      {{"--blank", "9-3"},
       "--blank: '9-3' is no character code from 0 to 255, nor a range A-B of them"},
      {{"--blank"}, "--blank needs a list of character codes, as in 32 or 32,96-127"},
      {{"--keep-look"}, "--keep-look needs --blank, which tells the cells that show no colour"},
      {{"--optimize"},
       "--optimize needs --blank, which tells the cells whose colours it may change"},
      {{"--plan", "x"}, "--plan: 'x' is not a number of steps from 1 to 1000"},
      {{"--plan=0"}, "--plan: '0' is not a number of steps from 1 to 1000"},
      {{"--plan=1001"}, "--plan: '1001' is not a number of steps from 1 to 1000"},
      {{"--svg", "--scale=100000.5"},
       "--scale: '100000.5' is not a number of bits above 0 and at most 100000"},
      {{"--blank", "32-256"},
       "--blank: '32-256' is no character code from 0 to 255, nor a range A-B of them"},
      {{"--blank", "32,,33"},
       "--blank: '' is no character code from 0 to 255, nor a range A-B of them"},
      {{"--write-colors="}, "--write-colors needs a file name"},
      {{"--blank", "32", "--plan", "3", "--optimize"},
       "--plan and --optimize cannot be used together"},
      {{"--write-colors"}, "--write-colors needs a file name"},
      {{"--write-colors", "--json"},
       "--write-colors needs a file name, not '--json' (a file whose name starts with '-' is "
       "./--json)"},
      {{"--write-colors", "a", "one", "two"}, "--write-colors takes one folder at most"},
      {{"--svg", "one", "two"}, "--svg takes one folder at most"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const auto result = advise(c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "screen-advisor: " + c.problem + "\n" + USAGE);
    EXPECT_EQ(result.out, "");
  }
}

// Each bound of the command line is taken: a range of one code, the
// longest plan, the largest scale, every folder of many.
TEST_F(AdvisorRun, TakesEachBoundOfTheCommandLine) {
  use_sample();
  const std::vector<std::vector<std::string>> cases = {
      {"--blank", "32-32", "--top", "0"}, {"--blank", "0-255", "--keep-look", "--top", "0"},
      {"--plan", "1000", "--top", "0"},   {"--svg", "--scale", "100000"},
      {"--top", "16000", "--json"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const auto result = advise(arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  // --blank 32-32 is --blank 32.
  EXPECT_EQ(advise({"--blank", "32-32", "--top", "1"}).out,
            advise({"--blank", "32", "--top", "1"}).out);
}

TEST_F(AdvisorRun, FailsAsTheEncoderDoesOnAnInputItCannotRead) {
  // The folder is still empty here, so both inputs are missing and colors.bin is the one named.
  auto result = advise();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-advisor: cannot read colors.bin: No such file or directory\n");
  EXPECT_EQ(result.out, "");
  fs::copy_file(SAMPLE / "colors.bin", folder.path() / "colors.bin");
  // A directory has a name that exists but no content to read, so this takes another path to
  // failure than a missing file. With --json, standard output must stay empty too, without the
  // start of a document.
  fs::create_directory(folder.path() / "screen.bin");
  result = advise({"--json"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-advisor: cannot read screen.bin: Is a directory\n");
  EXPECT_EQ(result.out, "");
}

TEST_F(AdvisorRun, PrintsHelpAndVersionWithoutReadingAFile) {
  // The folder is empty until use_sample() below, so --help and --version would fail here if they
  // read the planes.
  auto result = advise({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with(USAGE.substr(std::string("screen-advisor: ").size()) + "\n"))
      << result.out;
  // These parts are looked for anywhere in the help, which leaves the rest of its wording free to
  // change.
  for (const char* part : {"--try A=B", "--top N", "--json", "--svg", "--version", "Exit status"}) {
    EXPECT_NE(result.out.find(part), std::string::npos) << part;
  }
  result = advise({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, std::string("screen-advisor ") + PROJECT_VERSION + "\n");

  // The inputs are needed now: without them the run would stop at reading and never reach the
  // write that is to fail. Output that cannot be written has to give status 1, not a silent
  // success.
  use_sample();
  testing_support::run_options options;
  options.output = testing_support::output_kind::full;
  result = run_program(ADVISOR, folder.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "screen-advisor: cannot write standard output: No space left on device\n");
}

TEST_F(AdvisorRun, ListsAtMostTopOfEach) {
  use_sample();
  auto result = advise({"--top", "0"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("\n\nrecolourings that save bits: 188, none listed\n\n"
                            "swaps that save bits: 45, none listed\n\n"
                            "single-cell changes that save bits: 1696, none listed\n\ncost map"),
            std::string::npos)
      << result.out;
  result = advise({"--top=2"});
  const std::size_t at = result.out.find("recolourings that save bits (the best 2 of 188):\n");
  ASSERT_NE(at, std::string::npos) << result.out;
  // The heading, the header and two rows, then a blank line and the next list.
  std::string rest = result.out.substr(at);
  for (int line = 0; line < 4; ++line) rest.erase(0, rest.find('\n') + 1);
  EXPECT_TRUE(rest.starts_with("\nswaps that save bits (the best 2 of 45):\n")) << rest;
  // The JSON's entries: a cell once for each colour that saves as much.
  EXPECT_NE(result.out.find("single-cell changes that save bits (the best 2 of 1696):\n"
                            " cell  row  column  from    to  rle3_bits  saves  bytes\n"
                            "  452   11      12    10     0       1621     22      3\n"
                            "  452   11      12    10     6       1621     22      3\n\n"),
            std::string::npos)
      << result.out;
}

// --svg is one SVG document, and --top leaves it as it is.
TEST_F(AdvisorRun, DrawsTheCostMapAsOnePicture) {
  use_sample();
  const auto result = advise({"--svg"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_TRUE(result.out.ends_with("</svg>\n"));
  EXPECT_NE(result.out.find("<title>rle3: 1643 bits, 206 bytes;"), std::string::npos);
  // --top shortens lists, and the picture has none, so the two outputs must be equal byte for
  // byte.
  EXPECT_EQ(advise({"--svg", "--top", "0"}).out, result.out);
}

}  // namespace

namespace {

// The size that a line "<head>N bits, ..." of `out` gives.
std::size_t size_after(const std::string& out, const std::string& head) {
  // `head` must run right up to the first digit; stoul then stops at the space after the number. A
  // head that is not found gives 0, which callers have to tell from a real size.
  const std::size_t at = out.find(head);
  return at == std::string::npos ? 0 : std::stoul(out.substr(at + head.size()));
}

// --write-colors writes the plane advised on, whole, over FILE and never
// through a link at it; where it cannot, FILE stays as it was.
TEST_F(AdvisorRun, WritesTheColourPlaneItAdvisesOn) {
  use_sample();
  const std::string colors = read_file(folder.path() / "colors.bin");
  auto result = advise({"--write-colors", "nosuch/colors.bin", "--blank", "32", "--optimize"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-advisor: cannot write nosuch/colors.bin: No such file or directory\n");
  EXPECT_EQ(read_file(folder.path() / "colors.bin"), colors);
  EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"colors.bin", "screen.bin"}));

  // A dump longer than the cells is written back with every byte past them
  // as it was; one longer than the advisor keeps would lose its end:
  // refused, and left as it was.
  write_file(folder.path() / "colors.bin", colors + std::string(1000, 'x'));
  result = advise({"--try", "14=6", "--top", "0", "--write-colors", "dump.bin"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string recolored = colors;
  for (char& c : recolored) {
    if (c == 14) c = 6;
  }
  EXPECT_EQ(read_file(folder.path() / "dump.bin"), recolored + std::string(1000, 'x'));
  write_file(folder.path() / "colors.bin", colors + std::string(69000, 'x'));
  result = advise({"--write-colors", "colors.bin"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-advisor: cannot write colors.bin: colors.bin holds 70000 bytes, more than the "
            "65536 kept to write back\n");
  EXPECT_EQ(read_file(folder.path() / "colors.bin").size(), 70000u);

  // A 1002-byte colors.bin may start with a load address: a change of
  // either of its bytes writes nothing and says the way out; others are
  // written with the two kept.
  write_file(folder.path() / "colors.bin", std::string("\x00\x04", 2) + colors);
  result = advise({"--try", "@1=5", "--top", "0", "--write-colors", "loaded.bin"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-advisor: cannot write loaded.bin: colors.bin holds 1002 bytes, whose first 2 "
            "may be a load address, and the advice changes cell 0 or 1; nothing was written "
            "(advise on the plane without them: tail -c 1000 colors.bin)\n");
  EXPECT_FALSE(fs::exists(folder.path() / "loaded.bin"));
  result = advise({"--try", "@5=1", "--top", "0", "--write-colors", "loaded.bin"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string loaded = std::string("\x00\x04", 2) + colors;
  loaded[5] = '\x01';
  EXPECT_EQ(read_file(folder.path() / "loaded.bin"), loaded);
  fs::remove(folder.path() / "loaded.bin");
  fs::remove(folder.path() / "dump.bin");
  write_file(folder.path() / "colors.bin", colors);

  // A link at FILE is replaced, and what it points to left alone.
  write_file(folder.path() / "target", "keep me");
  fs::create_symlink("target", folder.path() / "optimized.bin");
  result = advise({"--blank", "32", "--optimize", "--write-colors=optimized.bin"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(read_file(folder.path() / "target"), "keep me");
  EXPECT_FALSE(fs::is_symlink(folder.path() / "optimized.bin"));
  const std::size_t printed = size_after(result.out, "rle3 optimized: ");
  ASSERT_GT(printed, 0u) << result.out;
  EXPECT_LT(printed, 1643u);
  fs::rename(folder.path() / "optimized.bin", folder.path() / "colors.bin");
  EXPECT_EQ(encoded_size(), printed);

  // Without --try, --plan or --optimize, the plane as read; a plan's plane
  // encodes to the plan's last size.
  fs::copy_file(SAMPLE / "colors.bin", folder.path() / "colors.bin",
                fs::copy_options::overwrite_existing);
  result = advise({"--plan", "2", "--write-colors", "colors.bin"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(encoded_size(), size_after(result.out, "rle3 after the plan: "));
  EXPECT_EQ(advise({"--top", "0", "--write-colors", "planned.bin"}).exit_status, 0);
  EXPECT_EQ(read_file(folder.path() / "planned.bin"), read_file(folder.path() / "colors.bin"));

  // The bytes past the cells, which the encoder ignores, are written back
  // as they were, after the changed cells.
  write_file(folder.path() / "colors.bin", colors + "\x12\x34");
  result = advise({"--try", "14=6", "--top", "0", "--write-colors", "tried.bin"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string tried = colors;
  for (char& c : tried) {
    if (c == 14) c = 6;
  }
  EXPECT_EQ(read_file(folder.path() / "tried.bin"), tried + "\x12\x34");

  // With a folder, FILE is where the name leads from the current folder,
  // and the run says so.
  fs::create_directory(folder.path() / "one");
  fs::copy_file(SAMPLE / "colors.bin", folder.path() / "one" / "colors.bin");
  fs::copy_file(SAMPLE / "screen.bin", folder.path() / "one" / "screen.bin");
  result = advise({"--top", "0", "--write-colors", "from-one.bin", "one"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "screen-advisor: wrote from-one.bin\n");
  EXPECT_EQ(read_file(folder.path() / "from-one.bin"), read_file(SAMPLE / "colors.bin"));
}

// The attributes that --write-colors keeps of the FILE it replaces.
struct file_attributes {
  mode_t mode;
  uid_t owner;
  bool operator==(const file_attributes&) const = default;
};

file_attributes attributes_of(const fs::path& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return {info.st_mode & 07777, info.st_uid};
}

// FILE keeps its mode, whatever the umask, and, where the user may give it
// (root), its owner; a new FILE gets a plain create's mode.
TEST_F(AdvisorRun, WriteColorsKeepsTheFilesModeAndOwner) {
  use_sample();
  const passwd* nobody = getpwnam("nobody");
  const struct {
    mode_t mode, umask;
    bool another_owner;
  } cases[] = {{0600, 022, false},
               {0444, 022, false},
               {0640, 027, false},
               {0644, 077, false},
               {0604, 022, true}};
  const fs::path file = folder.path() / "written.bin";
  for (const auto& c : cases) {
    if (c.another_owner && (geteuid() != 0 || nobody == nullptr)) continue;
    SCOPED_TRACE(std::to_string(c.mode) + (c.another_owner ? " of another user" : ""));
    fs::remove(file);
    write_file(file, "old");
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    const uid_t owner = c.another_owner ? nobody->pw_uid : geteuid();
    ASSERT_EQ(chown(file.c_str(), owner, static_cast<gid_t>(-1)), 0);
    testing_support::run_options options;
    options.arguments = {"--top", "0", "--write-colors", "written.bin"};
    options.umask = c.umask;
    const auto result = run_program(ADVISOR, folder.path(), options);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file(file), read_file(SAMPLE / "colors.bin"));
    EXPECT_EQ(attributes_of(file), (file_attributes{c.mode, owner}));
  }
  fs::remove(file);
  testing_support::run_options options;
  options.arguments = {"--top", "0", "--write-colors", "written.bin"};
  options.umask = 022;
  EXPECT_EQ(run_program(ADVISOR, folder.path(), options).exit_status, 0);
  EXPECT_EQ(attributes_of(file).mode, 0644u);
}

// A run killed as it puts FILE in place (SIGKILL at its rename, by strace)
// leaves its staged file beside FILE, which the next run that writes FILE
// removes; what a run that may still be running staged stays.
TEST_F(AdvisorRun, WriteColorsRemovesWhatAKilledRunLeftStaged) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) {
    GTEST_SKIP() << "needs strace";
  }
  use_sample();
  fs::create_directory(folder.path() / "out");
  // This process's id, with no start time: a run that may be running.
  const std::string live = "out/written.bin.tmp" + std::to_string(getpid()) + "-0123456789abcdef";
  write_file(folder.path() / live, "staged by a live run");
  testing_support::run_options options;
  options.arguments = {"-o",
                       "/dev/null",
                       "-e",
                       "inject=rename:signal=SIGKILL",
                       ADVISOR,
                       "--top",
                       "0",
                       "--write-colors",
                       "out/written.bin"};
  const auto killed = run_program(strace, folder.path(), options);
  EXPECT_NE(killed.exit_status, 0);
  ASSERT_EQ(folder_entries(folder.path() / "out").size(), 2u);
  // Names of a gone run's shape that are no file of its own are left: a
  // link, and a second name of another file.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // Two run ids of the gone process, the last hex digit apart.
  const std::string gone_id = std::to_string(gone) + "-1-0123456789abcde";
  const std::string link = "written.bin.tmp" + gone_id + "0";
  const std::string second_name = "written.bin.tmp" + gone_id + "1";
  write_file(folder.path() / "kept", "kept");
  fs::create_symlink("../kept", folder.path() / "out" / link);
  fs::create_hard_link(folder.path() / "kept", folder.path() / "out" / second_name);
  const auto result = advise({"--top", "0", "--write-colors", "out/written.bin"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> expected = {"written.bin", fs::path(live).filename().string(), link,
                                       second_name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(folder.path() / "out"), expected);
  EXPECT_EQ(read_file(folder.path() / "kept"), "kept");
}

// Only the first bytes of an input are read, and its size is the system's:
// a sparse colors.bin of 100 GB costs a few kilobytes of reading.
TEST_F(AdvisorRun, ReadsNoMoreOfAnInputThanItKeeps) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) {
    GTEST_SKIP() << "needs strace";
  }
  use_sample();
  constexpr unsigned long long SIZE = 100ull << 30;
  ASSERT_EQ(truncate((folder.path() / "colors.bin").c_str(), static_cast<off_t>(SIZE)), 0);
  const fs::path trace = folder.path() / "reads.txt";
  testing_support::run_options options;
  options.arguments = {"-o",         trace.string(), "-e",
                       "trace=read", "-E",           "ASAN_OPTIONS=detect_leaks=0",
                       ADVISOR,      "--top",        "0"};
  const auto result = run_program(strace, folder.path(), options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("note: colors.bin holds " + std::to_string(SIZE) + " bytes"),
            std::string::npos)
      << result.out.substr(0, 300);
  std::istringstream reads(read_file(trace));
  std::size_t bytes_read = 0;
  for (std::string call; std::getline(reads, call);) {
    const std::size_t equals = call.rfind("= ");
    if (equals != std::string::npos) bytes_read += std::stoul(call.substr(equals + 2));
  }
  EXPECT_LT(bytes_read, 100000u);
}

// With folders, each folder's advice in turn and a summary line each; a
// folder whose screen cannot be read is named before any advice.
TEST_F(AdvisorRun, AdvisesOnEachFolderThenSumsUp) {
  for (const char* name : {"one", "two"}) {
    fs::create_directory(folder.path() / name);
    fs::copy_file(SAMPLE / "colors.bin", folder.path() / name / "colors.bin");
    fs::copy_file(SAMPLE / "screen.bin", folder.path() / name / "screen.bin");
  }
  auto result = advise({"--top", "1", "--blank", "32", "one", "two"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("== one ==\nrle3: 1643 bits")) << result.out.substr(0, 100);
  EXPECT_NE(result.out.find("\n\n== two ==\nrle3: 1643 bits"), std::string::npos);
  EXPECT_NE(result.out.find(" rle3_bits  bytes  best  look  optimized  folder\n"
                            "      1643    206   504   298       1245  one\n"
                            "      1643    206   504   298       1245  two\n"),
            std::string::npos)
      << result.out;
  // One folder: its advice as in the current folder, with no heading and
  // no summary.
  result = advise({"--top", "1", "--blank", "32", "one"});
  EXPECT_TRUE(result.out.starts_with("rle3: 1643 bits")) << result.out.substr(0, 100);
  EXPECT_EQ(result.out.find("=="), std::string::npos);
  EXPECT_EQ(result.out.find("rle3_bits  bytes  best"), std::string::npos);
  // A folder's name goes into the JSON as a string, whatever it holds.
  const std::string odd = "we\"ird\\name";
  fs::rename(folder.path() / "two", folder.path() / odd);
  result = advise({"--json", "--top", "0", "one", odd});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("{\"folder\": \"we\\\"ird\\\\name\", \"advice\":"), std::string::npos)
      << result.out.substr(0, 200);
  result = advise({"one", "nosuch"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-advisor: cannot read nosuch/colors.bin: No such file or directory\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace

namespace {

// Each message goes out in one write, so that runs sharing one standard
// error cannot cut into each other's lines.
TEST_F(AdvisorRun, WritesEachMessageInOneCall) {
  const std::string strace = "/usr/bin/strace";
  // Tracing needs strace at this path; elsewhere the test is reported as skipped, not as failed.
  if (!fs::exists(strace)) {
    GTEST_SKIP() << "needs strace";
  }
  // strace writes its log here and not to standard error, where it would mix with the messages
  // being counted.
  const fs::path log = folder.path() / "writes";
  testing_support::run_options options;
  // LeakSanitizer, in a sanitizer build, cannot work under a tracer and
  // would say so on standard error.
  options.arguments = {"-e", "trace=write", "-E",    "ASAN_OPTIONS=detect_leaks=0",
                       "-o", log.string(),  ADVISOR, "--bogus"};
  const auto result = run_program(strace, folder.path(), options);
  // strace ends with the status of the program it ran, so 2 shows that the advisor itself got as
  // far as refusing --bogus.
  EXPECT_EQ(result.exit_status, 2);
  const std::string writes = read_file(log);
  std::size_t to_standard_error = 0;
  // The first argument of write is the descriptor, and 2 is standard error. Starting again at `at
  // + 1` moves past the match just counted, so the loop ends.
  for (std::size_t at = writes.find("write(2,"); at != std::string::npos;
       at = writes.find("write(2,", at + 1)) {
    ++to_standard_error;
  }
  EXPECT_EQ(to_standard_error, 2u) << writes;  // the problem and the usage
}

}  // namespace

namespace {

// --try sets its cells after its whole colours, whichever comes first in
// the list: a cell set to 14 holds 14 after 14=6.
TEST_F(AdvisorRun, TriesCellsAfterWholeColours) {
  use_sample();
  std::string colors = read_file(folder.path() / "colors.bin");
  const std::size_t cell = colors.find_first_not_of(static_cast<char>(14));
  ASSERT_NE(cell, std::string::npos);
  const std::string set = "@" + std::to_string(cell) + "=14";
  for (const std::string& list : {set + ",14=6", "14=6," + set}) {
    SCOPED_TRACE(list);
    const auto result = advise({"--try", list, "--top", "0"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::string changed = colors;
    for (char& c : changed) c = c == 14 ? 6 : c;
    changed[cell] = 14;
    write_file(folder.path() / "colors.bin", changed);
    const std::size_t after = encoded_size();
    write_file(folder.path() / "colors.bin", colors);
    EXPECT_NE(result.out.find("rle3 after it: " + std::to_string(after) + " bits"),
              std::string::npos)
        << result.out.substr(0, 200);
  }
}

// --try takes any new value 0 to 255, not only the colours 0 to 15 that the
// advice itself suggests; the size after is the encoder's.
TEST_F(AdvisorRun, TriesAnyNewValue) {
  use_sample();
  const auto result = advise({"--try", "14=200,@5=255", "--top", "0"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string colors = read_file(folder.path() / "colors.bin");
  // 200 does not fit a signed char, so the new value is cast on its way into the plane, and the
  // file gets the byte 200 either way.
  for (char& c : colors) c = c == 14 ? static_cast<char>(200) : c;
  // The cell is set after the recolouring, so it ends as 255 whatever colour it held before.
  colors[5] = static_cast<char>(255);
  write_file(folder.path() / "colors.bin", colors);
  const std::size_t after = encoded_size();
  // The line is searched for and not expected at the start, because the size before --try is
  // printed above it.
  EXPECT_NE(result.out.find("rle3 after it: " + std::to_string(after) + " bits"), std::string::npos)
      << result.out.substr(0, 200);
}

}  // namespace

namespace {

// A FIFO in place of an input, with no writer, holds none of the three
// programs: each refuses it at once, naming it, and writes nothing.
TEST_F(AdvisorRun, NoProgramWaitsOnAFifoInput) {
  use_sample();
  // The decoder reads rle3, so the folder needs one besides the two planes.
  fs::copy_file(testing_support::fixture_folder("sample") / "rle3", folder.path() / "rle3");
  const struct {
    std::string program;
    const char* input;
    int status;
    const char* name;
  } cases[] = {
      {ENCODER, "colors.bin", 1, "screen-encoder"},
      {ENCODER, "screen.bin", 1, "screen-encoder"},
      {std::string(DECODER_PATH), "rle3", 2, "screen-decoder"},
      {ADVISOR, "screen.bin", 1, "screen-advisor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + c.input);
    const fs::path input = folder.path() / c.input;
    // The content is kept before the file goes, so that the next case finds each input a regular
    // file again, apart from the one it replaces itself.
    const std::string kept = read_file(input);
    fs::remove(input);
    // mkfifo fails when the name exists, hence the removal above. Opening a FIFO for reading
    // normally waits until someone opens it for writing, and here nobody does.
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    const auto result = run_program(c.program, folder.path());
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, std::string(c.name) + ": cannot read " + c.input +
                              ": not a regular file (a FIFO, a socket or a device, say)\n");
    // The FIFO has to go before write_file runs: opening it for writing would wait for a reader,
    // and the test itself would hang.
    fs::remove(input);
    write_file(input, kept);
  }
}

}  // namespace

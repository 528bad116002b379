// screen-decoder as a user runs it: it verifies what screen-encoder wrote,
// and rejects damaged or mismatched streams with the right status.

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_folder;
using testing_support::write_file;

// The literal cell, bit and byte positions expected below, such as cell 163 or an rle3 of 1643
// bytes, belong to this fixture. If its planes change, those numbers have to be worked out again.
const fs::path SAMPLE = testing_support::fixture_folder("sample");
const std::string ENCODER = ENCODER_PATH;
const std::string DECODER = DECODER_PATH;
// Standard error holds the problem and then this line after a command line is refused. The --help
// text goes to standard output and starts with the same usage, but without the program name in
// front.
const std::string USAGE =
    "screen-decoder: usage: screen-decoder [--bits | --stats[=json] | --help | --version]\n";

// Runs the real encoder and decoder in a folder of the test's own. A test usually calls encode()
// to get a matching set of planes and rle3, then damages one file with set_cell() or write_file(),
// then calls decode() and checks status and text. The order matters: the encoder must see the
// planes before they are damaged, or rle3 would match the damage.
class DecoderRun : public ::testing::Test {
 protected:
  // Encodes the planes in `source` in the test's folder.
  void encode(const fs::path& source) {
    // copy_file throws if the target exists, so a test that encodes more than one fixture empties
    // the folder before each call.
    fs::copy_file(source / "colors.bin", folder.path() / "colors.bin");
    fs::copy_file(source / "screen.bin", folder.path() / "screen.bin");
    // ASSERT_EQ needs a function that returns void, and a failure leaves just this helper: the
    // calling test goes on.
    ASSERT_EQ(run_program(ENCODER, folder.path()).exit_status, 0);
  }

  // With no arguments the decoder compares rle3 with the planes. The result keeps standard output
  // and standard error apart, so that tests can check that a failed run prints nothing on standard
  // output.
  testing_support::run_result decode(std::vector<std::string> arguments = {}) {
    testing_support::run_options options;
    options.arguments = std::move(arguments);
    return run_program(DECODER, folder.path(), options);
  }

  // Overwrites one byte in place, so the plane keeps its length. at() throws for a cell past the
  // end of the file instead of writing there.
  void set_cell(const char* plane, std::size_t cell, char value) {
    std::string bytes = read_file(folder.path() / plane);
    bytes.at(cell) = value;
    write_file(folder.path() / plane, bytes);
  }

  // GoogleTest builds a new fixture object for each test, so files left by one test are not seen
  // by the next.
  temp_folder folder;
};

TEST_F(DecoderRun, VerifiesTheSampleAndEveryFixture) {
  for (const testing_support::fixture& fixture : testing_support::all_fixtures()) {
    const fs::path& source = fixture.folder;
    SCOPED_TRACE(fixture.name);
    // Clears out the previous fixture's planes and encoder output; without this the copy in
    // encode() would throw from the second fixture on.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove(entry.path());
    }
    encode(source);
    const auto result = decode();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The bits file holds one character per bit, so its size in bytes is the bit count that the
    // decoder should report.
    const std::size_t bits = read_file(folder.path() / "bits").size();
    EXPECT_TRUE(result.out.starts_with(
        "rle3 matches colors.bin and screen.bin: " + std::to_string(bits) + " bits in "))
        << result.out;
  }
}

TEST_F(DecoderRun, WritesTheBitStreamAndChangesNoFile) {
  encode(SAMPLE);
  // Replaces the encoder's own bits file with a decoy. The output can then equal the sample's bits
  // only if it was decoded from rle3, and the decoy must still be there afterwards.
  write_file(folder.path() / "bits", "not the bits");
  const auto result = decode({"--bits"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, read_file(SAMPLE / "bits"));
  EXPECT_EQ(read_file(folder.path() / "bits"), "not the bits");
  EXPECT_EQ(read_file(folder.path() / "rle3"), read_file(SAMPLE / "rle3"));
}

TEST_F(DecoderRun, NamesTheFirstCellThatDiffers) {
  encode(SAMPLE);
  set_cell("colors.bin", 163, 1);  // was 6; a cell of the same class keeps the walk
  auto result = decode();
  EXPECT_EQ(result.exit_status, 1);
  // Rows have 40 cells, so cell 163 is row 4, column 3 (4 * 40 + 3). Rows, columns, bits and bytes
  // count from 0, while colour passes count from 1.
  EXPECT_EQ(result.err,
            "screen-decoder: cell 163 (row 4, column 3): colors.bin holds 1, rle3 says colour 6: "
            "bit 77 of the decoded stream, colour pass 1, in the code at rle3 bytes 13 to 23\n");

  // Puts the colour back first. The decoder names the first difference in stream order, and bit 77
  // would hide the one at bit 3776.
  set_cell("colors.bin", 163, 6);
  set_cell("screen.bin", 880, 'X');  // was '_'
  result = decode();
  EXPECT_EQ(result.exit_status, 1);
  // Characters are reported as numbers: 'X' is 88 and '_' is 95. The code here is one byte long,
  // which is the code '1' for a run of a single bit.
  EXPECT_EQ(result.err,
            "screen-decoder: cell 880 (row 22, column 0): screen.bin holds 88, rle3 says 95: bit "
            "3776 of the decoded stream, the character pass, in the code at rle3 byte 1623\n");
}

TEST_F(DecoderRun, NamesTheCodeThatHoldsAFlippedBit) {
  encode(SAMPLE);
  std::string rle3 = read_file(folder.path() / "rle3");
  // The 11-byte code is five '0's, a '1' and five value bits, so byte 20 is the value bit worth 8.
  // Flipping it keeps the code's length, and the later codes still split at the same places. The
  // run of '1's grows by 8, so the first wrong bit is 111, just past the run's true end, and still
  // belongs to this code.
  rle3.at(20) = rle3.at(20) == '0' ? '1' : '0';  // inside the code at bytes 13 to 23
  write_file(folder.path() / "rle3", rle3);
  // The --stats forms compare before they report, so a mismatch gives the same message and status
  // in all three modes.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--stats"}, {"--stats=json"}}) {
    const auto result = decode(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "screen-decoder: cell 197 (row 4, column 37): colors.bin holds 14, rle3 says colour "
              "6: bit 111 of the decoded stream, colour pass 1, in the code at rle3 bytes 13 to "
              "23\n");
    EXPECT_EQ(result.out, "");  // no report of a mismatch
  }
}

TEST_F(DecoderRun, ReportsEachPassAfterAMatch) {
  // stats.txt and stats.json are what the reference model reports; the JSON
  // form is read by tests/decoder_main_stats_test.py, with a JSON parser.
  for (const testing_support::fixture& fixture : testing_support::all_fixtures()) {
    SCOPED_TRACE(fixture.name);
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove(entry.path());
    }
    encode(fixture.folder);
    const auto result = decode({"--stats"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, read_file(fixture.folder / "stats.txt"));
  }

  // The JSON form stands alone.
  const auto json = decode({"--stats=json"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  EXPECT_TRUE(json.out.starts_with("{\n  \"bits\": ")) << json.out;

  // The code '1' is valid by itself, so the line feed is what makes this stream malformed. No part
  // of a report may come out before the stream has been read in full.
  write_file(folder.path() / "rle3", "1\n");
  const auto malformed = decode({"--stats"});
  EXPECT_EQ(malformed.exit_status, 2);
  EXPECT_EQ(malformed.out, "");
}

TEST_F(DecoderRun, RejectsADamagedStream) {
  encode(SAMPLE);
  const std::string good = read_file(folder.path() / "rle3");
  const struct {
    std::string rle3;
    // Status 2 means that rle3 cannot be decoded into a possible stream; status 1 means that it
    // decodes but disagrees with the planes. Adding "0" leaves a code open and gives 2, while
    // adding "1" is a complete code for one more bit and gives 1.
    int status;
  } cases[] = {
      {good.substr(0, good.size() - 1), 2},  // the last code cut short
      {good + "0", 2},                       // a code begun and not ended
      {good + "1", 1},                       // a bit more than the planes give
      {"1" + good.substr(1), 1},             // the first run one '0' shorter
      {good.substr(0, 100) + "\n" + good.substr(101), 2},
      {std::string(40, '0') + "1", 2},  // a run too long for any screen
      {"", 2},
  };
  for (const auto& c : cases) {
    write_file(folder.path() / "rle3", c.rle3);
    const auto result = decode();
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_TRUE(result.err.starts_with("screen-decoder: ")) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // The bytes before the '2' are a code not yet complete, and the bad byte is what gets reported.
  // This holds with --bits too, where no plane is compared.
  write_file(folder.path() / "rle3", "0012");
  const auto result = decode({"--bits"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err,
            "screen-decoder: rle3: byte 3: '2' (0x32), not '0' or '1' (the last byte of the "
            "file)\n");
}

TEST_F(DecoderRun, NamesABadByteAndAnEmptyStream) {
  encode(SAMPLE);
  const std::string good = read_file(folder.path() / "rle3");
  // The first byte added to the good stream therefore has offset 1643, which the messages below
  // spell out.
  ASSERT_EQ(good.size(), 1643u);
  // Expected only where the bad byte ends the file. In the "\r\n" case the carriage return is
  // named without it, because the line feed still follows.
  const std::string last = " (the last byte of the file)";
  const struct {
    std::string rle3;
    std::string message;
  } cases[] = {
      {good + "\n", "rle3: byte 1643: a line feed (0x0a), not '0' or '1'" + last},
      {good + "\r\n", "rle3: byte 1643: a carriage return (0x0d), not '0' or '1'"},
      {good.substr(0, 100) + " " + good.substr(100),
       "rle3: byte 100: a space (0x20), not '0' or '1'"},
      {"0\t", "rle3: byte 1: a tab (0x09), not '0' or '1'" + last},
      {"1\x01" + good, "rle3: byte 1: a control character (0x01), not '0' or '1'"},
      {std::string("0\x7f") + "1", "rle3: byte 1: a control character (0x7f), not '0' or '1'"},
      {"1\xff", "rle3: byte 1: a byte outside ASCII (0xff), not '0' or '1'" + last},
      {"", "rle3 is empty: it holds no code, and even a screen with no bits codes to '1'"},
  };
  for (const auto& c : cases) {
    write_file(folder.path() / "rle3", c.rle3);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--bits"}}) {
      SCOPED_TRACE(c.message + (arguments.empty() ? "" : " with --bits"));
      const auto result = decode(arguments);
      EXPECT_EQ(result.exit_status, 2);
      EXPECT_EQ(result.err, "screen-decoder: " + c.message + "\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST_F(DecoderRun, RejectsABitThatNoEncodingWrites) {
  // Where cells hold 0xFF, a pass's walk goes round again from cell 0 and
  // visits some cells twice. Such a cell gives '0' both times unless it
  // holds the pass's target, and then it gives '1' once.
  const std::string zeros(1000, '\0');
  // These streams are written by hand, since the encoder would not produce them. Accepting them
  // would let two different streams stand for the same screen, so the decoder must check on which
  // visit the '1' comes and not just the planes that result.
  const struct {
    const char* what;
    std::vector<std::pair<int, char>> colors;  // cell and value; the rest hold 0
    std::vector<std::pair<int, char>> screen;
    // The first run counts one '0' that is not part of the decoded stream. "0101" splits into 010
    // and 1, runs of 2 and 1, and decodes to "01". In the pass 14 case, 28 '0's leave 27, bits 0
    // to 26: passes 1 to 13 use 26 of them, so bit 26 is the first of pass 14. "011010" decodes to
    // "0011", where bits 2 and 3 are both wrong and the lower one is named.
    std::string rle3;
    std::string message;
  } cases[] = {
      // The encoder writes "1"; "01" would rebuild the same planes.
      {"colour pass 1",
       {{0, 6}, {999, '\xff'}},
       {},
       "0101",  // runs of 2 '0's (with the leading one) and 1 '1'
       // The '0' before it is the first bit that the planes contradict.
       "cell 0 (row 0, column 0): colors.bin holds 6, rle3 says not colour 6: bit 0 of the "
       "decoded stream, colour pass 1, in the code at rle3 bytes 0 to 2"},
      // Passes 1 to 13 write "00" each, pass 14 "1"; here it writes "01".
      {"colour pass 14",
       {{0, 7}, {999, '\xff'}},
       {},
       "0000111001",  // codes 000011100 and 1: runs of 28 '0's and 1 '1'
       "cell 0 (row 0, column 0): colors.bin holds 7, rle3 says not colour 7: bit 26 of the "
       "decoded stream, colour pass 14, in the code at rle3 bytes 0 to 8"},
      // Pass 1 visits cells 0 and 1 twice; "0011" has two impossible bits.
      {"two impossible bits",
       {{0, 7}, {1, 7}, {998, '\xff'}, {999, '\xff'}},
       {},
       "011010",  // codes 011 and 010: runs of 3 '0's and 2 '1's
       "cell 0 (row 0, column 0): colors.bin holds 7, rle3 says colour 6: bit 2 of the decoded "
       "stream, colour pass 1, in the code at rle3 bytes 3 to 5"},
      {"the character pass",
       {},
       {{0, 'X'}, {999, '\xff'}},
       "0101",
       "cell 0 (row 0, column 0): screen.bin holds 88, rle3 says 95: bit 1 of the decoded "
       "stream, the character pass, in the code at rle3 byte 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string colors = zeros;
    std::string screen = zeros;
    // Cells not listed keep the 0 they were filled with, so both planes stay full length at 1000
    // bytes.
    for (const auto& [cell, value] : c.colors) colors[cell] = value;
    for (const auto& [cell, value] : c.screen) screen[cell] = value;
    write_file(folder.path() / "colors.bin", colors);
    write_file(folder.path() / "screen.bin", screen);
    write_file(folder.path() / "rle3", c.rle3);
    const auto result = decode();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "screen-decoder: " + c.message + "\n");
  }
}

TEST_F(DecoderRun, CountsTheBitsAndCodesOfAMatch) {
  // The leading '0' makes a first run even when the screen gives no bits, which is why 0 bits
  // still take 1 code. The expected lines also cover the singular "code" beside the plural
  // "codes".
  const struct {
    fs::path source;
    const char* line;
  } cases[] = {
      {testing_support::fixture_folder("all-zero"), "0 bits in 1 code"},
      {testing_support::fixture_folder("ten-sixes"), "10 bits in 2 codes"},
      {SAMPLE, "4370 bits in 413 codes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.string());
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      fs::remove(entry.path());
    }
    encode(c.source);
    const auto result = decode();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, std::string("rle3 matches colors.bin and screen.bin: ") + c.line + "\n");
  }
}

TEST_F(DecoderRun, TakesTheCellsBehindAShortScreenFromTheColourPlane) {
  // Behind a short screen.bin the character plane keeps what no colour pass
  // took: colour 5 and values above 15 (95 among them, which the character
  // pass marks), while a taken colour such as 6 leaves the cell empty.
  std::string colors(1000, '\0');
  colors[990] = 5;
  colors[991] = 95;
  colors[992] = '\xc8';
  colors[993] = 6;
  colors[994] = 16;
  write_file(folder.path() / "colors.bin", colors);
  // Only cells 0 to 499 have a byte in screen.bin, so the five cells set above, 990 to 994, get
  // their character from what the colour passes leave.
  write_file(folder.path() / "screen.bin", std::string(500, '\0'));
  ASSERT_EQ(run_program(ENCODER, folder.path()).exit_status, 0);
  auto result = decode();
  EXPECT_EQ(result.exit_status, 0) << result.err;

  // The change is made in colors.bin but shows up in the character pass. The message must
  // therefore name the character plane as the source of the 96, not screen.bin, which has no cell
  // 991.
  set_cell("colors.bin", 991, 96);  // still no pass's colour, but no longer 95
  result = decode();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "screen-decoder: cell 991 (row 24, column 31): the character plane (left by the "
            "colour passes) holds 96, rle3 says 95: bit 59 of the decoded stream, the character "
            "pass, in the code at rle3 byte 17\n");
}

TEST_F(DecoderRun, ReportsAMissingInputOrAWrongCommandLine) {
  encode(SAMPLE);
  // The input files are all in place here, so the command line is the sole reason to fail.
  auto result = decode({"--verbose"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "screen-decoder: unknown option '--verbose'\n" + USAGE);
  fs::remove(folder.path() / "screen.bin");
  result = decode();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "screen-decoder: cannot read screen.bin: No such file or directory\n");
  fs::remove(folder.path() / "rle3");
  // screen.bin is gone by now as well. The message names rle3 because --bits does not read the
  // planes.
  result = decode({"--bits"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "screen-decoder: cannot read rle3: No such file or directory\n");
}

TEST_F(DecoderRun, PrintsHelpAndVersionWithoutReadingAFile) {
  // The folder is empty, so reading any input would fail.
  auto result = decode({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with(
      "usage: screen-decoder [--bits | --stats[=json] | --help | --version]\n\n"))
      << result.out;
  for (const char* part :
       {"colors.bin", "screen.bin", "--bits", "--stats ", "--stats=json", "--version",
        "Exit status: 0", "1 for a mismatch", "2 for a malformed", "count from 0"}) {
    // Looks for fragments rather than the whole text, so the help can be reworded as long as it
    // still covers the files, the options, the exit statuses and counting from 0.
    EXPECT_NE(result.out.find(part), std::string::npos) << part;
  }

  result = decode({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, std::string("screen-decoder ") + PROJECT_VERSION + "\n");

  testing_support::run_options options;
  options.arguments = {"--help"};
  // Gives the program a standard output that fails with "No space left on device". Even --help
  // must then end with status 2, so that lost output is not taken for success.
  options.output = testing_support::output_kind::full;
  result = run_program(DECODER, folder.path(), options);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "screen-decoder: cannot write standard output: No space left on device\n");
}

TEST_F(DecoderRun, RejectsAnyOtherCommandLineNamingTheArgument) {
  encode(SAMPLE);
  // Arguments are judged from left to right and the first problem is the one reported: in "--stats
  // --bits --bogus" the clash of the first two comes before the unknown option. Options match by
  // their exact text, so "--bits=" is unknown.
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-h"}, "unknown option '-h'"},
      {{"--bits="}, "unknown option '--bits='"},
      {{"--stats=xml"}, "unknown option '--stats=xml'"},
      {{"--bits", "extra"}, "unexpected argument 'extra'"},
      {{""}, "unexpected argument ''"},
      {{"--bits", "--stats"}, "--bits and --stats cannot be used together"},
      {{"--stats=json", "--bits"}, "--stats=json and --bits cannot be used together"},
      {{"--stats", "--stats=json"}, "--stats and --stats=json cannot be used together"},
      {{"--help", "--version"}, "--help and --version cannot be used together"},
      {{"--bits", "--bits"}, "--bits is given twice"},
      {{"--stats", "--bits", "--bogus"}, "--stats and --bits cannot be used together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const auto result = decode(c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "screen-decoder: " + c.problem + "\n" + USAGE);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(DecoderRun, DecodesWithBitsAloneWithoutThePlanes) {
  // Copies rle3 alone, without encode(), so the run would fail if --bits tried to open either
  // plane.
  fs::copy_file(SAMPLE / "rle3", folder.path() / "rle3");
  const auto result = decode({"--bits"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, read_file(SAMPLE / "bits"));
}

TEST_F(DecoderRun, TakesAnRle3OfTheLargestSizeAndNoLonger) {
  // The worst screen codes 15,000 bits in at most 22,502 bytes.
  const std::size_t largest = 15000 + 15000 / 2 + 2;
  for (const std::size_t size : {largest, largest + 1}) {
    SCOPED_TRACE(size);
    // Each '1' is a complete code for a run of one, so neither stream has a bad byte or an
    // unfinished code.
    write_file(folder.path() / "rle3", std::string(size, '1'));
    const auto result = decode({"--bits"});
    EXPECT_EQ(result.exit_status, 2);
    // Both sizes end with status 2, so the status alone cannot show where the limit lies. The
    // length message must appear for 22503 bytes and must not for 22502, which is refused with
    // some other message.
    const bool too_long = result.err ==
                          "screen-decoder: rle3: byte 22502: longer than the run codes of any "
                          "screen\n";
    EXPECT_EQ(too_long, size > largest) << result.err;
  }
}

}  // namespace

// Test support on every system: a scratch folder for a test, and whole-file
// reads and writes.

#ifndef SCREEN_ENCODER_TESTS_TEST_FOLDER_H
#define SCREEN_ENCODER_TESTS_TEST_FOLDER_H

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// A fresh empty folder, removed with everything in it at the end of the test.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The names in `folder`, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// A screen whose encoding the tests know: a folder with the inputs
// colors.bin and screen.bin and the expected bits, rle3 and stdout (the
// residual map with '\n' line ends), made by tests/fixtures/reference_model.py.
struct fixture {
  std::string name;
  std::filesystem::path folder;
};

// The sample screen of examples/, named "sample", then every folder of
// tests/fixtures/ by name, in name order: the list every test that walks the
// fixtures takes, so that a new fixture is tested everywhere.
std::vector<fixture> all_fixtures();

// Names a fixture in a test's name and its failures.
inline void PrintTo(const fixture& f, std::ostream* out) { *out << f.name; }

// The folder of the fixture named `name`, or of the sample for "sample".
std::filesystem::path fixture_folder(const std::string& name);

}  // namespace testing_support

#endif  // SCREEN_ENCODER_TESTS_TEST_FOLDER_H

// Test support on every system: a scratch folder for a test, and whole-file
// reads and writes.

#ifndef SCREEN_ENCODER_TESTS_TEST_FOLDER_H
#define SCREEN_ENCODER_TESTS_TEST_FOLDER_H

#include <filesystem>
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

}  // namespace testing_support

#endif  // SCREEN_ENCODER_TESTS_TEST_FOLDER_H

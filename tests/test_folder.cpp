// Scratch folders and whole files, with nothing but the standard library.

#include "test_folder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

// Gives tests a scratch folder that lives as long as its object, whole-file reads and writes, and
// the list of fixtures. The constructor tries up to 100 random names and keeps the first it
// manages to create; the destructor removes that folder. all_fixtures builds its list on
// folder_entries, whose sorting fixes the order.
temp_folder::temp_folder() {
  // create_directory reports a name that is taken, so two tests never share.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("screen-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch folder");
}

temp_folder::~temp_folder() {
  // With an error_code, remove_all reports a failure here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes can be read back on
  // return.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<fixture> all_fixtures() {
  std::vector<fixture> found = {{"sample", EXAMPLE_DIR}};
  for (const std::string& name : folder_entries(FIXTURE_DIR)) {
    // Plain files beside the fixture folders are passed over.
    if (fs::is_directory(fs::path(FIXTURE_DIR) / name)) {
      found.push_back({name, fs::path(FIXTURE_DIR) / name});
    }
  }
  return found;
}

fs::path fixture_folder(const std::string& name) {
  return name == "sample" ? fs::path(EXAMPLE_DIR) : fs::path(FIXTURE_DIR) / name;
}

}  // namespace testing_support

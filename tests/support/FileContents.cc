/*
 * Copies whole files between disk and a string through binary streams.
 */
#include "tests/support/FileContents.h"

#include <fstream>
#include <sstream>

namespace testing_support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // A bare name such as "file" has no parent path, so there is no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testing_support

/*
 * Creates a uniquely named folder, enters it, and on destruction goes back and removes it. File
 * names are joined to the stored path, not looked up in the working folder. The working folder
 * belongs to the whole process, so objects whose lives overlap should end in reverse order of
 * creation.
 */
#include "tests/support/TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace testing_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "launcher-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable string.
  path_ = mkdtemp(pattern.data());
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // Tests may leave read-only entries behind: make everything writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(std::string_view relative, std::string_view content) const {
  const auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

std::string TempFolder::Read(std::string_view relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool TempFolder::Exists(std::string_view relative) const {
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / relative));
}

}  // namespace testing_support

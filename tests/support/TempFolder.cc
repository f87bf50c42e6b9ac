/*
 * Makes a uniquely named folder and moves the process into it, then moves back and deletes it on
 * destruction. The working folder belongs to the whole process, so nested objects must end in
 * reverse order.
 */
#include "tests/support/TempFolder.h"

#include <stdlib.h>

#include "tests/support/FileContents.h"

namespace testing_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "launcher-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so it needs a writable buffer.
  path_ = mkdtemp(pattern.data());
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempFolder::~TempFolder() {
  // Errors are collected here rather than thrown, since an exception leaving a destructor would
  // end the program.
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
  WriteFile(path_ / relative, std::string(content));
}

std::string TempFolder::Read(std::string_view relative) const {
  return ReadFile(path_ / relative);
}

bool TempFolder::Exists(std::string_view relative) const {
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / relative));
}

}  // namespace testing_support

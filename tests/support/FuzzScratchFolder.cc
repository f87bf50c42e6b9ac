/*
 * Makes a temporary folder once per process and switches into it for each object's life.
 */
#include "tests/support/FuzzScratchFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

FuzzScratchFolder::FuzzScratchFolder(const char* prefix) {
  // Never destroyed, so the exit handler can still use it.
  static const std::string* folder = [prefix] {
    // Runs for the first object only; prefixes given later have no effect.
    std::string made = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(made.data()) == nullptr) abort();
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return new std::string(made);
  }();
  // Aborts on failure, so no input runs in the wrong folder.
  if (getcwd(previous_, sizeof previous_) == nullptr || chdir(folder->c_str()) != 0) abort();
}

FuzzScratchFolder::~FuzzScratchFolder() {
  if (chdir(previous_) != 0) abort();
}

}  // namespace testing_support

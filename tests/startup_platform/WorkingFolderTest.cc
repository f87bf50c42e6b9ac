// The working folder the start-up moves into: a refused change leaves it where it was, and a
// working folder removed from under the process cannot be told (an empty name, not a stale one).
#include "platform/WorkingFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(WorkingFolder, ChangesIntoAFolderAndStaysWhereItWasOnFailure) {
  testing_support::TempFolder temp;
  fs::create_directory(temp.path() / "game");
  temp.Write("file", "x");
  const std::string game = fs::canonical(temp.path() / "game").string();

  ASSERT_EQ(ChangeFolder("game"), 0);
  EXPECT_EQ(CurrentFolder(), game);
  struct Case {
    const char* folder;
    int error;
  };
  for (const Case& c : {Case{"missing", ENOENT}, Case{"../file", ENOTDIR}}) {
    EXPECT_EQ(ChangeFolder(c.folder), c.error) << c.folder;
    EXPECT_EQ(CurrentFolder(), game) << c.folder;
  }
}

TEST(WorkingFolder, ARemovedWorkingFolderHasNoName) {
  testing_support::TempFolder temp;
  fs::create_directory(temp.path() / "gone");
  ASSERT_EQ(ChangeFolder("gone"), 0);
  fs::remove(temp.path() / "gone");
  EXPECT_EQ(CurrentFolder(), "");
}

}  // namespace
}  // namespace platform

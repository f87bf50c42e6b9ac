/*
 * Exercises FileMgr on real files in a temporary folder and checks its path splitting, time
 * conversion and tokenizing against tables and known values. Paths go in with backslashes and
 * differing letter case, while results are checked under the real lower-case names. The relative
 * names work only while a TempFolder is alive, as it makes its folder the current one. The time
 * tests need a fixture that sets the time zone for the whole process.
 */
#include "core/FileMgr.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "tests/support/TempFolder.h"

namespace core {
namespace {

using testing_support::TempFolder;

TEST(FileMgr, DirScanDeletesTreeWithReadOnlyFilesAndLeavesLinkTargets) {
  TempFolder temp;
  temp.Write("new_gamedata/a.txt", "a");
  temp.Write("new_gamedata/sub/deeper/b.txt", "b");
  temp.Write("keep/outside.txt", "keep");
  chmod("new_gamedata/sub/deeper/b.txt", 0444);
  // The target is given through temp.path(), because a relative one would be resolved from
  // new_gamedata/sub. Following the link during deletion would destroy keep/outside.txt.
  std::filesystem::create_directory_symlink(temp.path() / "keep", "new_gamedata/sub/link");

  FileMgr mgr;
  mgr.DirScan(u"New_GameData\\", FileMgr::kDeleteTree);  // any letter case, trailing separator
  EXPECT_FALSE(temp.Exists("new_gamedata"));
  EXPECT_EQ(temp.Read("keep/outside.txt"), "keep");

  mgr.DirScan(u"missing", FileMgr::kDeleteTree);  // nothing to do, nothing reported
}

TEST(FileMgr, DirCreateMakesEveryMissingParent) {
  TempFolder temp;
  temp.Write("a/x", "");
  FileMgr mgr;
  mgr.DirCreate(u"A\\b\\c");  // "A" resolves to the existing "a"
  // Fails on a case-sensitive file system if a second folder "A" is made instead of reusing "a".
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  EXPECT_TRUE(FileMgr::PathExists(u"a\\B\\c", false));
  // With false a plain file does not count as existing; with true it does.
  EXPECT_FALSE(FileMgr::PathExists(u"a\\x", false));
  EXPECT_TRUE(FileMgr::PathExists(u"a\\X", true));
  // Mixes both separators after an absolute prefix; the backslash must split abs and olute into
  // two folders.
  mgr.DirCreate((ToWide(temp.path().string()) + u"/abs\\olute").c_str());
  EXPECT_TRUE(std::filesystem::is_directory("abs/olute"));
}

TEST(FileMgr, PathSplit) {
  const struct {
    const char16_t* path;
    const char* folder;
    const char* drive;
    const char* name;
  } cases[] = {
      {u"data\\db\\c_syssetup.ini", "data\\db\\", "", "c_syssetup.ini"},
      {u"C:\\a\\b.txt", "a\\", "C:", "b.txt"},
      {u"name.txt", "", "", "name.txt"},
      {u"a\\b\\", "a\\", "", "b"},
      {u"a\\\\b", "a\\", "", "b"},
      {u"", "", "", ""},
  };
  // The rows fix these rules: the folder keeps its trailing separator but loses a leading one
  // after the drive, doubled separators count as one, and a trailing separator still leaves the
  // last part as the name.
  for (const auto& c : cases) {
    Tinystr folder, drive, name;
    FileMgr::PathSplit(c.path, &folder, &drive, &name);
    EXPECT_EQ(ToNarrow(folder.View()), c.folder) << ToNarrow(c.path);
    EXPECT_EQ(ToNarrow(drive.View()), c.drive) << ToNarrow(c.path);
    EXPECT_EQ(ToNarrow(name.View()), c.name) << ToNarrow(c.path);
  }
}

TEST(FileMgr, FileAttrClearMakesFileWritable) {
  TempFolder temp;
  temp.Write("ro.txt", "x");
  chmod("ro.txt", 0444);
  EXPECT_EQ(FileMgr::FileAttrClear(u"RO.txt"), 0);
  struct stat st;
  ASSERT_EQ(stat("ro.txt", &st), 0);
  // The file began as 0444, so the owner's write bit can only come from FileAttrClear.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_NE(FileMgr::FileAttrClear(u"missing.txt"), 0);
}

// Runs with a fixed time zone so local time is known.
class FileTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ belongs to the whole process, and tzset makes the C library read it again. TearDown
    // repeats both steps so that later tests do not run in UTC+8.
    setenv("TZ", "Asia/Taipei", 1);  // UTC+8, no daylight saving
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

// Only the date is clamped, and the time of day survives: the 1965 case gives 37230 - 28800 =
// 8430.
TEST_F(FileTimeTest, CalendarFieldsReadAsLocalTimeAndClamped) {
  // 2024-03-05 14:07:09 UTC, read as local UTC+8, is 8 hours earlier.
  EXPECT_EQ(FileMgr::FileTimeToTime64(1709647629), 1709647629 - 8 * 3600);
  // 1965-06-01 10:20:30 UTC becomes 1970-01-01 10:20:30 local.
  EXPECT_EQ(FileMgr::FileTimeToTime64(-144682770), 10 * 3600 + 20 * 60 + 30 - 8 * 3600);
  // 2040-01-02 03:04:05 UTC becomes 2037-12-31 03:04:05 local.
  EXPECT_EQ(FileMgr::FileTimeToTime64(2209086245), 2145841445 - 8 * 3600);
}

TEST(FileMgr, Tokenize) {
  const struct {
    const char16_t* text;
    const char16_t* separators;
    std::vector<std::string> tokens;
  } cases[] = {
      {u"a::b", u":", {"a", "(NO DATA)", "b"}},
      {u":a", u":", {"(NO DATA)", "a"}},
      {u"a:::::b", u":", {"a", "(NO DATA)", "(NO DATA)", "b"}},
      {u"a:", u":", {"a"}},
      {u"a::", u":", {"a", "(NO DATA)"}},
      {u"l1\r\n\r\n\r\nl2\r\n", u"\r\n", {"l1", "l2"}},  // empty lines dropped
      {u"x, y=z", u" ,=", {"x", "y", "z"}},
      {u"", u":", {}},
  };
  for (const auto& c : cases) {
    // Tokens are kept inside the manager, so a new one for each row keeps the rows independent.
    FileMgr mgr;
    mgr.Tokenize(c.text, c.separators);
    std::vector<std::string> got;
    for (const Tinystr& t : mgr.tokens()) got.push_back(ToNarrow(t.View()));
    EXPECT_EQ(got, c.tokens) << ToNarrow(c.text);
  }
}

}  // namespace
}  // namespace core

// The delete list: applied once per content, from the pack and from the disk, never outside
// the game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/CCrc32.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "patch/DeleteList.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr char kDashes[] = "---------------------------------------------------\r\n";

std::string Utf16Le(const std::string& ascii) {
  std::string bytes;
  // The list form appends the zero byte too; a string literal would end at it. Correct for ASCII
  // only: "0l" becomes 30 00 6C 00.
  for (char c : ascii) bytes += {c, '\0'};
  return bytes;
}

// The game folder is "game" inside a temporary folder, so "..\" from it reaches a file that
// must survive.
class DeleteListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report::ResetBannersForTest();
    fs::create_directories(temp_.path() / "game" / "pkg");
    // The list, the history, the report and the loose files are opened by relative names, so the
    // working folder has to be the game folder before a test body runs.
    fs::current_path(temp_.path() / "game");
    WriteFile(temp_.path() / "outside.txt", "keep");
    // A failed open is accepted as long as the pack holds no entries.
    ASSERT_TRUE(pack_.PackOpen() || pack_.Entries().Count() == 0);
    const std::string bytes = "packed bytes";
    ASSERT_TRUE(pack_.FileAdd(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()), u"data\\db\\packed.bin", 0));
  }
  void TearDown() override { fs::current_path(temp_.path()); }

  testing_support::TempFolder temp_;
  pack::PackCtrl pack_;
  SessionResult result_;
};

TEST_F(DeleteListTest, AppliesEachContentOnce) {
  const std::string list =
      "Data/DB/Packed.bin\r\n"  // in the pack, in other letter case and separators
      "loose\\file.txt\r\n"     // on disk
      "\r\n"
      "missing.txt\r\n"
      "..\\outside.txt\r\n"
      "loose\\..\\..\\outside.txt\r\n"
      "/etc/hostname\r\n"
      "C:\\outside.txt\r\n";
  WriteFile("delfilelist.txt", list);
  WriteFile("loose/file.txt", "loose");
  const uint32_t crc = core::CCrc32().Crc32cBuffer(list.data(), list.size());

  ApplyDeleteList(&pack_, result_);
  EXPECT_EQ(pack_.FileFind(u"data\\db\\packed.bin"), nullptr);
  EXPECT_FALSE(fs::exists("loose/file.txt"));
  EXPECT_EQ(ReadFile(temp_.path() / "outside.txt"), "keep");
  EXPECT_EQ(ReadFile("delFileHistory.txt"), Utf16Le(std::to_string(crc) + "l\r\n"));
  const std::string report = ReadFile("UpgradeErrorReport.txt");
  const std::string expected =
      std::string("Remove Pack File[Data/DB/Packed.bin]\r\n") +
      "Remove Raw File[loose\\file.txt]\r\n" +
      "Unsafe path in delete list skipped: ..\\outside.txt\r\n" +
      "Unsafe path in delete list skipped: loose\\..\\..\\outside.txt\r\n" +
      "Unsafe path in delete list skipped: /etc/hostname\r\n" +
      "Unsafe path in delete list skipped: C:\\outside.txt\r\n" + kDashes;
  ASSERT_GE(report.size(), expected.size());
  EXPECT_EQ(report.substr(report.size() - expected.size()), expected) << report;

  // The same list again: nothing happens, not even the closing line.
  WriteFile("loose/file.txt", "loose again");
  ApplyDeleteList(&pack_, result_);
  EXPECT_EQ(ReadFile("loose/file.txt"), "loose again");
  EXPECT_EQ(ReadFile("UpgradeErrorReport.txt"), report);

  // One byte changed ("T" for "t"; the game folder ignores case): applied again.
  std::string changed = list;
  changed[changed.find("file.txt") + 7] = 'T';
  WriteFile("delfilelist.txt", changed);
  ApplyDeleteList(&pack_, result_);
  EXPECT_FALSE(fs::exists("loose/file.txt"));
  const uint32_t changedCrc = core::CCrc32().Crc32cBuffer(changed.data(), changed.size());
  EXPECT_EQ(ReadFile("delFileHistory.txt"),
            Utf16Le(std::to_string(crc) + "l\r\n" + std::to_string(changedCrc) + "l\r\n"));
  EXPECT_NE(ReadFile("UpgradeErrorReport.txt").find("Remove Raw File[loose\\file.txT]"),
            std::string::npos);
  EXPECT_EQ(ReadFile(temp_.path() / "outside.txt"), "keep");
}

// The bytes proved against the signed record are the ones applied and recorded, whatever the
// file holds by then.
TEST_F(DeleteListTest, ProvedBytesAreAppliedNotTheFile) {
  const std::string proved = "proved.txt\r\n";
  WriteFile("delfilelist.txt", "onfile.txt\r\n");
  WriteFile("proved.txt", "p");
  WriteFile("onfile.txt", "f");
  EXPECT_TRUE(ApplyDeleteList(&pack_, result_, OwnFileRule::kSignedRelease, &proved));
  EXPECT_FALSE(fs::exists("proved.txt"));
  EXPECT_EQ(ReadFile("onfile.txt"), "f");
  const uint32_t crc = core::CCrc32().Crc32cBuffer(proved.data(), proved.size());
  EXPECT_EQ(ReadFile("delFileHistory.txt"), Utf16Le(std::to_string(crc) + "l\r\n"));
}

TEST_F(DeleteListTest, MissingListIsRecordedAsCrcZero) {
  ApplyDeleteList(nullptr, result_);
  EXPECT_EQ(ReadFile("delFileHistory.txt"), Utf16Le("0l\r\n"));
  EXPECT_NE(pack_.FileFind(u"data\\db\\packed.bin"), nullptr);
}

TEST(DeleteHistoryTest, ReadsNumbersAsListCrcs) {
  struct Case {
    std::string history;  // ASCII, stored as UTF-16LE
    uint32_t crc;
    bool holds;
  };
  // A number has to match as a whole: 3 is not found in "34l". The prefix picks the base, so 0x1F
  // is 31 and 017 is 15. The last line needs no terminator, and blank lines do not count as a CRC
  // of 0.
  const Case cases[] = {
      {"12l\r\n34l\r\n", 34, true},
      {"12l\r\n34l\r\n", 3, false},
      {"0x1Fl\r\n", 31, true},
      {"017l\r\n", 15, true},
      {"4294967295l", 0xFFFFFFFFu, true},
      {"\r\n\r\n", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteHistoryHolds(Utf16Le(c.history), c.crc), c.holds) << c.history;
  }
}

}  // namespace
}  // namespace patch

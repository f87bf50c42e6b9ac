// The delete list in a folder that refuses deletions (a read-only bind mount, as root): its CRC
// stays out of the history, the path is named with the system's reason, and the next start,
// with the folder writable again, carries the list out and records it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/CCrc32.h"
#include "patch/DeleteList.h"
#include "report/ErrorReport.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

std::string HistoryLine(const std::string& list) {
  const std::string line =
      std::to_string(core::CCrc32().Crc32cBuffer(list.data(), list.size())) + "l\r\n";
  std::string bytes;
  for (char c : line) bytes += {c, '\0'};
  return bytes;
}

// Makes `folder` refuse writes, even to root; undone when the guard goes.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const fs::path& folder) : folder_(folder) {
    mounted_ = mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    readOnly_ = mounted_ && mount(nullptr, folder_.c_str(), nullptr,
                                  MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyMount() { Undo(); }
  void Undo() {
    if (mounted_) umount(folder_.c_str());
    mounted_ = false;
  }
  bool ReadOnly() const { return readOnly_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  bool readOnly_ = false;
};

TEST(DeleteRefusedTest, ListIsRecordedOnlyOnceEveryPathIsGone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a read-only bind mount";
  testing_support::TempFolder temp;
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  fs::create_directories("old");
  std::ofstream("old/readme.txt") << "old";
  std::ofstream("stale.bin") << "stale";
  const std::string list = "old\\readme.txt\r\nstale.bin\r\nnever-there.bin\r\n";
  std::ofstream("delfilelist.txt", std::ios::binary) << list;
  report::ResetBannersForTest();
  patch::SessionResult result;

  {
    ReadOnlyMount refusing(temp.path() / "old");
    ASSERT_TRUE(refusing.ReadOnly());
    EXPECT_FALSE(patch::ApplyDeleteList(nullptr, result));
    EXPECT_TRUE(fs::exists("old/readme.txt"));
    EXPECT_FALSE(fs::exists("stale.bin"));
    EXPECT_EQ(ReadFile("delFileHistory.txt").find(HistoryLine(list)), std::string::npos);
    const std::string report = ReadFile("UpgradeErrorReport.txt");
    EXPECT_NE(report.find("Can't remove [old\\readme.txt]: Read-only file system"),
              std::string::npos)
        << report;
  }
  // The next start, the folder writable again.
  EXPECT_TRUE(patch::ApplyDeleteList(nullptr, result));
  EXPECT_FALSE(fs::exists("old/readme.txt"));
  EXPECT_EQ(ReadFile("delFileHistory.txt"), HistoryLine(list));
  // Carried out: not again.
  std::ofstream("stale.bin") << "back";
  EXPECT_TRUE(patch::ApplyDeleteList(nullptr, result));
  EXPECT_TRUE(fs::exists("stale.bin"));
  EXPECT_FALSE(result.Failed());
  fs::current_path(previous);
}

}  // namespace

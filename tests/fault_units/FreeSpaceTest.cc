// The free space of a real small file system (a tmpfs mounted for the test; needs root): the
// number the space reservation compares with, and the one a "disk full" message names, also
// for a folder that does not exist yet.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FreeSpace.h"
#include "platform/StorageFault.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kDiskBytes = 4 << 20;
constexpr uint64_t kWrittenBytes = 1 << 20;

class FreeSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    disk_ = temp_.path() / "disk";
    fs::create_directory(disk_);
    mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(kDiskBytes) + " tmpfs '" +
                            disk_.string() + "'")
                               .c_str()) == 0;
    ASSERT_TRUE(mounted_);
  }
  void TearDown() override {
    if (mounted_) std::system(("umount -l '" + disk_.string() + "'").c_str());
  }

  testing_support::TempFolder temp_;
  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FreeSpaceTest, IsTheDiskLessWhatIsWrittenAndAnErrorForAMissingPath) {
  platform::FreeSpaceResult space = platform::FreeSpace(disk_.string());
  EXPECT_EQ(space.error, 0);
  EXPECT_EQ(space.bytes, kDiskBytes);

  temp_.Write("disk/written", std::string(kWrittenBytes, 'x'));
  space = platform::FreeSpace((disk_ / "written").string());
  EXPECT_EQ(space.error, 0) << "a file names its file system too";
  EXPECT_EQ(space.bytes, kDiskBytes - kWrittenBytes);

  EXPECT_EQ(platform::FreeSpace((disk_ / "missing").string()).error, ENOENT);
}

// The message of a recorded failure on a file whose folders are not made yet: the free space
// is that of the nearest existing parent, and only a full disk's message gives it.
TEST_F(FreeSpaceTest, AFailureMessageGivesTheSpaceOfTheNearestExistingFolder) {
  temp_.Write("disk/written", std::string(kWrittenBytes, 'x'));
  const std::string suffix = "; " + std::to_string(kDiskBytes - kWrittenBytes) + " bytes free";
  struct Case {
    int error;
    bool namesSpace;
  };
  for (const Case& c : {Case{ENOSPC, true}, Case{EDQUOT, true}, Case{EIO, false}}) {
    std::atomic<bool> stop{false};
    const platform::StorageFaultWatch watch(stop);
    platform::NoteStorageFailure(c.error, "disk/data/map/a.nif", "create");  // relative
    const platform::StorageFault fault = watch.First();
    EXPECT_EQ(fault.path, (fs::canonical(disk_) / "data/map/a.nif").string());
    const std::string text = platform::DescribeStorageFault(fault);
    EXPECT_EQ(text.rfind("Cannot write to " + (fs::canonical(disk_) / "data/map").string(), 0), 0u)
        << text;
    const bool endsWithSpace =
        text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    EXPECT_EQ(endsWithSpace, c.namesSpace) << "errno " << c.error << ": " << text;
  }
}

}  // namespace

// Real refusing file systems (mounted; needs root). A fresh install into a small tmpfs mounted on
// the install folder: the launcher ends on its own with the local-disk status and one message
// naming the folder, the space free and the space the files need, leaving a pack the pack check
// accepts whole; once the file system has grown, the next start completes the install. An update
// with "pkg" read-only (a read-only bind mount): one message, the local-disk status, and once the
// folder is writable again the next start completes it, delete list included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "patch/SessionResult.h"
#include "tests/fault_loops/FaultLoopFixture.h"

namespace fault_loops {
namespace {

namespace fs = std::filesystem;
using patch_publish::Count;

// Mounts a tmpfs of `bytes` on `folder` and unmounts it when it goes.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, uint64_t bytes) : folder_(folder) {
    mounted_ = Mount("-t tmpfs -o size=" + std::to_string(bytes) + " tmpfs");
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount -l '" + folder_.string() + "'").c_str());
  }
  bool mounted() const { return mounted_; }
  bool Grow(uint64_t bytes) { return Mount("-o remount,size=" + std::to_string(bytes)); }

 private:
  bool Mount(const std::string& options) {
    return std::system(("mount " + options + " '" + folder_.string() + "'").c_str()) == 0;
  }
  fs::path folder_;
  bool mounted_ = false;
};

// Makes `folder` read-only (EROFS, also for root) by a read-only bind mount of itself, until it
// goes.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder) {
    const std::string quoted = "'" + folder_.string() + "'";
    mounted_ = std::system(("mount --bind " + quoted + " " + quoted).c_str()) == 0;
    readOnly_ = mounted_ && std::system(("mount -o remount,bind,ro " + quoted).c_str()) == 0;
  }
  ~ReadOnlyFolder() {
    if (mounted_) std::system(("umount '" + folder_.string() + "'").c_str());
  }
  bool readOnly() const { return readOnly_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  bool readOnly_ = false;
};

class RefusingDiskTest : public FaultLoopFixture {
 protected:
  std::unique_ptr<SmallDisk> disk_;
  std::unique_ptr<ReadOnlyFolder> readOnly_;
};

TEST_F(RefusingDiskTest, AFreshInstallStopsOnceNamingTheSpaceAndConvergesOnceItGrows) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  AddExtraFiles(20, 4000);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  const fs::path kept = temp_.path() / "install-files";
  fs::copy(install(), kept, fs::copy_options::recursive);
  uint64_t used = 0;
  for (const auto& entry : fs::directory_iterator(kept)) used += fs::file_size(entry.path());
  // Room for the launcher and its files and about a third of the game.
  disk_ = std::make_unique<SmallDisk>(install(), used + 160 * 1024);
  ASSERT_TRUE(disk_->mounted());
  fs::copy(kept, install(), fs::copy_options::recursive);
  // The launcher's output goes outside the small disk, which it fills.
  fs::create_symlink(temp_.path() / "launcher-output", install() / "launcher.out");

  const LauncherRun full = WaitLauncherFor(StartLauncher({}), std::chrono::seconds(30));
  EXPECT_EQ(FailedRunProblem(full), "") << full.output;
  EXPECT_EQ(full.exitCode, patch::ExitCode(patch::ExitStatus::kLocalDisk)) << full.output;
  const std::string folder = fs::canonical(install()).string();
  // Said once: one message box (standard error) beside the status line, and the cause line.
  EXPECT_EQ(Count(full.output, "[UpgradeClient:] Cannot write to " + folder), 1u) << full.output;
  EXPECT_EQ(Count(full.output, "No space left on device"), 3u) << full.output;
  EXPECT_NE(full.output.find("bytes free"), std::string::npos) << full.output;
  EXPECT_NE(full.output.find("need up to"), std::string::npos) << full.output;

  // Checked with room again: the check rewrites the index.
  ASSERT_TRUE(disk_->Grow(64 << 20));
  EXPECT_TRUE(PackAccepted());
  fs::remove(temp_.path() / "launcher-output");
  const LauncherRun next = WaitLauncherFor(StartLauncher({}));
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
}

TEST_F(RefusingDiskTest, AReadOnlyPackFolderStopsTheUpdateOnceAndTheNextStartConverges) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  ASSERT_NO_FATAL_FAILURE(SetUpVersions());
  Restore(Start::kUpdate);
  readOnly_ = std::make_unique<ReadOnlyFolder>(install() / "pkg");
  ASSERT_TRUE(readOnly_->readOnly());

  const LauncherRun refused = RunLauncher({}, std::chrono::seconds(30));
  EXPECT_EQ(FailedRunProblem(refused), "") << refused.output;
  EXPECT_EQ(refused.exitCode, patch::ExitCode(patch::ExitStatus::kLocalDisk)) << refused.output;
  const std::string folder = fs::canonical(install() / "pkg").string();
  EXPECT_EQ(Count(refused.output, "[UpgradeClient:] Cannot write to " + folder + ": "), 1u)
      << refused.output;
  EXPECT_EQ(Count(refused.output, "UpgradeClient:]"), 1u) << refused.output;

  readOnly_.reset();
  const LauncherRun next = RunLauncher({});
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_TRUE(Converged());
}

}  // namespace
}  // namespace fault_loops

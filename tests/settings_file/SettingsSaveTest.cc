// Saving never leaves a half-written "client.ini": a crash while writing, a rename that the
// folder refuses and a read-only folder all keep the old file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "settings/GameSettings.h"
#include "tests/settings_file/SettingsTestSupport.h"
#include "tests/support/TempFolder.h"

namespace settings {
namespace {

using testing_support::TempFolder;

constexpr char kOldFile[] = "[{3\t:\"ViewRange\"}]";

// A bind mount that is undone when the object goes: `path` onto itself, read-only if asked.
class BindMount {
 public:
  BindMount(const std::filesystem::path& path, bool readOnly) : path_(path) {
    if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = errno;
      return;
    }
    mounted_ = true;
    if (readOnly &&
        mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      error_ = errno;
    }
  }
  // Detached, as the test's working folder may still be inside.
  ~BindMount() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  int Error() const { return error_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  int error_ = 0;
};

// The folder's entries, to see that no temporary file stayed behind.
std::string Entries(const TempFolder& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names += entry.path().filename().string() + " ";
  }
  return names;
}

class SettingsFileSave : public testing::Test {
 protected:
  void SetUp() override {
    UseDefaultDesktop();
    folder_.Write("client.ini", kOldFile);
  }

  TempFolder folder_;
};

TEST_F(SettingsFileSave, ACrashWhileWritingKeepsTheOldFile) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel stops the process with SIGXFSZ in the middle of writing the new file.
    const rlimit noCore{0, 0};
    const rlimit small{100, 100};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    GameSettings().Save();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(folder_.Read("client.ini"), kOldFile);
  // What remains is the crashed save's temporary file; the next save goes through.
  EXPECT_EQ(GameSettings().Save(), 0);
  EXPECT_EQ(folder_.Read("client.ini"), GoldenDefaultsFile());
}

TEST_F(SettingsFileSave, ARefusedRenameKeepsTheOldFileAndNoTemporary) {
  // A file mounted onto itself cannot be replaced, as a file in use cannot.
  const BindMount busy(folder_.path() / "client.ini", false);
  if (busy.Error() == EPERM) GTEST_SKIP() << "mounting needs CAP_SYS_ADMIN";
  ASSERT_EQ(busy.Error(), 0) << strerror(busy.Error());
  GameSettings settings;
  settings.ViewRange = 1;
  EXPECT_EQ(settings.Save(), EBUSY);
  EXPECT_EQ(folder_.Read("client.ini"), kOldFile);
  EXPECT_EQ(Entries(folder_), "client.ini ");
}

TEST_F(SettingsFileSave, AReadOnlyFolderFailsAndKeepsTheOldFile) {
  const BindMount readOnly(folder_.path(), true);
  if (readOnly.Error() == EPERM) GTEST_SKIP() << "mounting needs CAP_SYS_ADMIN";
  ASSERT_EQ(readOnly.Error(), 0) << strerror(readOnly.Error());
  // The working folder still refers to the folder below the new mount: enter it again.
  std::filesystem::current_path(folder_.path());
  GameSettings settings;
  EXPECT_EQ(settings.Save(), EROFS);
  EXPECT_EQ(folder_.Read("client.ini"), kOldFile);
  EXPECT_EQ(Entries(folder_), "client.ini ");
  // Loading still reads what is there.
  EXPECT_EQ(settings.Load(), GameSettings::LoadResult::kApplied);
  EXPECT_EQ(settings.ViewRange, 3);
}

}  // namespace
}  // namespace settings

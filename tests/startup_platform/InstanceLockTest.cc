/*
 * Checks the file lock that keeps a second launcher out, using real processes because the lock has
 * to outlive an exec and end with its holder. A helper program locks a copy of itself, replaces
 * itself with that copy and reports on its output. The test waits for that line before it tries
 * the same file, since an earlier try could win the lock.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/startup_platform/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The running copy locks "_Launcher.exe" (a copy of itself), relaunches itself across exec
// keeping the lock; a second start finds it busy until the copy ends.
TEST(InstanceLock, HeldAcrossExecAndRefusedToASecondProcess) {
  testing_support::TempFolder temp;
  const fs::path copy = temp.path() / "_Launcher.exe";
  fs::copy_file(LOCK_HOLDER, copy);

  startup_test::ChildProcess running(copy.string(), {"_Launcher.exe", "hold", copy.string()},
                                     temp.path().string());
  // "cloexec 1" matters because a child that inherited the descriptor would keep the lock after
  // the launcher ended.
  ASSERT_EQ(running.ReadLine(10000), "held 1 cloexec 1")
      << "the relaunched image adopts the inherited lock and keeps it from its children";

  InstanceLock second = InstanceLock::Acquire(copy.string(), false);
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.Busy());
  EXPECT_EQ(second.Error(), EWOULDBLOCK);
  // exec keeps the process id, so the holder is still the process the test started.
  EXPECT_EQ(second.HolderPid(), running.pid()) << "the relaunched image is the same process";
  EXPECT_EQ(InstanceLock::kSharingViolation, 32);
}

TEST(InstanceLock, FreedWhenTheHolderEndsAndMissingFileIsAnError) {
  testing_support::TempFolder temp;
  const fs::path copy = temp.path() / "_Launcher.exe";
  fs::copy_file(LOCK_HOLDER, copy);
  {
    startup_test::ChildProcess running(copy.string(), {"_Launcher.exe", "hold", copy.string()},
                                       temp.path().string());
    ASSERT_EQ(running.ReadLine(10000), "held 1 cloexec 1");
  }  // the destructor kills and reaps it
  // No unlock call is made: the end of the process alone must free the file.
  InstanceLock again = InstanceLock::Acquire(copy.string(), false);
  EXPECT_TRUE(again.Held());
  EXPECT_EQ(again.Error(), 0);

  InstanceLock missing = InstanceLock::Acquire((temp.path() / "none").string(), false);
  EXPECT_FALSE(missing.Held());
  EXPECT_FALSE(missing.Busy());
  EXPECT_EQ(missing.Error(), ENOENT);
  // The last argument decides about a missing file: with false it is ENOENT, with true it is
  // created and locked. The temporary lock is gone by the next statement, so Adopt can take the
  // file.
  EXPECT_TRUE(InstanceLock::Acquire((temp.path() / "created").string(), true).Held());
  EXPECT_TRUE(InstanceLock::Adopt((temp.path() / "created").string()).Held())
      << "nothing inherited: a fresh lock";
}

}  // namespace
}  // namespace platform

// The install folder's lock: one holder at a time, the holder named, released when the
// holder dies; and the storage-failure record the file layer keeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/File.h"
#include "platform/FolderLock.h"
#include "platform/StorageFault.h"
#include "tests/support/TempFolder.h"

namespace {

// A child process that takes the lock and waits on a pipe; returns its pid once it holds it.
pid_t LockInChild(const std::string& folder, int* release) {
  int ready[2], hold[2];
  if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    platform::FolderLock lock = platform::FolderLock::Acquire(folder);
    const char held = lock.Held() ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(2);
    char c;
    (void)!read(hold[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char held = 'n';
  if (read(ready[0], &held, 1) != 1 || held != 'y') return -1;
  close(ready[0]);
  *release = hold[1];
  return pid;
}

TEST(FolderLockTest, SecondHolderIsRefusedAndToldWhoHoldsIt) {
  testing_support::TempFolder temp;
  int release = -1;
  const pid_t child = LockInChild(temp.path().string(), &release);
  ASSERT_GT(child, 0);
  platform::FolderLock second = platform::FolderLock::Acquire(temp.path().string());
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.Busy());
  EXPECT_EQ(second.HolderPid(), child);
  // A killed holder leaves no stale lock.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(release);
  platform::FolderLock third = platform::FolderLock::Acquire(temp.path().string());
  EXPECT_TRUE(third.Held());
  EXPECT_TRUE(std::filesystem::exists(temp.path() / platform::FolderLock::kLockFileName));
}

TEST(StorageFaultTest, FirstRepeatingFailureIsKeptAndSetsTheStop) {
  std::atomic<bool> stop{false};
  platform::StorageFault fault;
  {
    const platform::StorageFaultWatch watch(stop);
    platform::NoteStorageFailure(ENOENT, "/x/missing", "create");
    EXPECT_EQ(watch.First().error, 0);
    EXPECT_FALSE(stop.load());
    platform::NoteStorageFailure(ENOSPC, "/x/pkg/pkg001.pkg", "write");
    platform::NoteStorageFailure(EIO, "/x/other", "write");
    fault = watch.First();
    EXPECT_TRUE(stop.load());
  }
  EXPECT_EQ(fault.error, ENOSPC);
  EXPECT_EQ(fault.path, "/x/pkg/pkg001.pkg");
  EXPECT_EQ(platform::DescribeStorageFault(fault).rfind("Cannot write to /x/pkg: No space", 0), 0u);
  // Each watch starts afresh, and a failure with no watch is nobody's.
  platform::NoteStorageFailure(EIO, "/x/unwatched", "write");
  std::atomic<bool> nextStop{false};
  const platform::StorageFaultWatch next(nextStop);
  EXPECT_EQ(next.First().error, 0);
  EXPECT_FALSE(nextStop.load());
}

}  // namespace

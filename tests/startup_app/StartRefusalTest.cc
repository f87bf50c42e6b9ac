// The words and statuses of a start that cannot hand over to its copy, one row per kind of
// failure: the folder is always named, and the status is the one the exit status table gives.
#include "app/StartRefusal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace app {
namespace {

// The step and the error together choose the words and the status. EACCES while copying means a
// folder that cannot be written to and gives 5; the same EACCES while starting the finished copy
// gives 1.
TEST(StartRefusalTest, EachFailureHasItsWordsAndStatus) {
  using Step = CopyStartFailure::Step;
  const struct {
    const char* what;
    // The step, the error and, for a running launcher, its process. Rows that leave out the
    // process expect holder 0.
    CopyStartFailure failure;
    int status;
    const char* starts;  // the text's start
    // With 0 the text must leave out "(process ...)", as the second row checks.
    pid_t holder;
  } cases[] = {
      {"running",
       {Step::kDelete, platform::InstanceLock::kSharingViolation, 4321},
       6,
       "another launcher already runs in /games/x (process 4321); its window is brought to the "
       "front. Use it, or close it before starting the launcher again.",
       4321},
      {"running, process unknown",
       {Step::kDelete, platform::InstanceLock::kSharingViolation, 0},
       6,
       "another launcher already runs in /games/x; its window",
       0},
      {"read-only",
       {Step::kDelete, EROFS},
       5,
       "the game folder \"/games/x\" cannot be written to (Read-only file system). The launcher "
       "writes its copy _Launcher.exe and the game's files there: make the folder writable",
       0},
      {"no permission",
       {Step::kCopy, EACCES},
       5,
       "the game folder \"/games/x\" cannot be written to (Permission denied).",
       0},
      {"full",
       {Step::kCopy, ENOSPC},
       5,
       "the game folder \"/games/x\" has no room for the launcher's copy (No space left on "
       "device). Free some space",
       0},
      {"no launcher to copy",
       {Step::kCopy, ENOENT},
       1,
       "_Launcher.exe in \"/games/x\" cannot be made (No such file or directory).",
       0},
      {"cannot start",
       {Step::kStart, EACCES},
       1,
       "_Launcher.exe in \"/games/x\" cannot be started (Permission denied).",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StartRefusal refusal = DescribeCopyFailure(c.failure, "/games/x");
    EXPECT_EQ(refusal.exitCode, c.status);
    // Matches at position 0 only, so a row may stop in mid-sentence, as "; its window" does.
    EXPECT_EQ(refusal.text.rfind(c.starts, 0), 0u) << refusal.text;
    EXPECT_EQ(refusal.holder, c.holder);
    // Only status 6 stands for a launcher already running; the rows with 5 and 1 must leave the
    // flag unset.
    EXPECT_EQ(refusal.anotherLauncher, c.status == 6);
    // These texts must not carry the "Err Return" wording.
    EXPECT_EQ(refusal.text.find("Err Return"), std::string::npos);
  }
}

}  // namespace
}  // namespace app

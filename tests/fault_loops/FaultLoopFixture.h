// The session the fault loops run over: the publisher fixture's game and 20 extra files (31
// names; packed and loose, pack mode), served by nginx on 127.0.0.1. SetUpVersions() publishes
// an older version holding "data\old.bin" (packed) and "bgm\old.ogg" (loose) with a delete
// list that names nothing installed, installs it with the built Launcher.exe, then publishes
// the current version: some files changed, those two gone from the game and named by its delete
// list. Restore() puts back the install folder as it was before the fresh install or the
// update, so that every run starts from the same state.
//
// RunLauncher() runs "Launcher.exe -noreborn --headless" in the install folder (one process, so
// the injection library counts every call of the session) with extra environment variables,
// ends it with SIGKILL when it has not ended within the limit, and returns what it printed.
// Single-threaded; the environment is changed only around the fork.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/patch_session/SessionFixture.h"
#include "tests/support/SanitizedBuild.h"

namespace fault_loops {

// A sanitizer build's launcher cannot run under the injection library (its runtime must come
// first in the library list): the tests that need the library are skipped there.
inline constexpr bool kInjectionUsable = !testing_support::kAddressSanitized;

enum class Start { kFresh, kUpdate };

struct LauncherRun {
  bool ended = false;  // false: it was still running at the limit and was killed
  int exitCode = -1;   // exit code, or 128 + the signal that ended it
  std::string output;  // standard output and error
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class FaultLoopFixture : public patch_session::SessionFixture {
 protected:
  // With `largeUpdate` the current version also changes "Game.bin" (150 KB, not compressible),
  // so that the update lasts a while on a rate-limited server. With `deltaUpdate` it changes a
  // few of Game.bin's bytes in place instead, so that the update fetches it as a delta.
  void SetUpVersions(bool largeUpdate = false, bool deltaUpdate = false);
  void Restore(Start start);
  LauncherRun RunLauncher(const Environment& environment,
                          std::chrono::seconds limit = std::chrono::seconds(60));
  // The same in two steps, for runs side by side (their output goes to the same file).
  pid_t StartLauncher(const Environment& environment);
  LauncherRun WaitLauncherFor(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60));
  // The file-changing calls of a clean run from `start` (the run must complete); `extra` may
  // narrow them (FAULT_PATH).
  long CountCalls(Start start, const Environment& extra = {});
  // Every published file installed with its bytes, the delete list's two paths gone and every
  // pack data split exactly as long as its index records.
  ::testing::AssertionResult Converged() const;
  // The pack as the launcher's pack check sees it: every live entry's stream reads back with its
  // CRC, no split holds bytes past its index, and "data\old.bin" is not in it.
  ::testing::AssertionResult PackAccepted() const;

  std::filesystem::path Snapshot(Start start) const {
    return temp_.path() / (start == Start::kFresh ? "snapshot-fresh" : "snapshot-update");
  }
  std::filesystem::path countFile() const { return temp_.path() / "fault-count"; }
};

// What is wrong with the end of a run that met a storage failure: "" when it ended on its own
// with a non-zero status and a named cause, and never said it finished.
std::string FailedRunProblem(const LauncherRun& run);

}  // namespace fault_loops

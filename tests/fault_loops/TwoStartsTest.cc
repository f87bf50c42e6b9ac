// Two launchers started at once on one folder, an update from the older version, again and
// again: the folder lock lets exactly one of them work; the other ends at once with the
// "another launcher" status, naming the folder and the process, and changes no file in the
// folder apart from opening the lock file. The install matches the published tree every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "patch/SessionResult.h"
#include "tests/fault_loops/FaultLoopFixture.h"

namespace fault_loops {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 20;

// The logged file-changing calls (FaultInject's "N call path" lines) on files inside `folder`,
// apart from its lock file. Relative paths are the launcher's working folder, which is `folder`.
std::vector<std::string> CallsInside(const fs::path& log, const fs::path& folder) {
  std::istringstream lines(patch_publish::ReadFile(log));
  std::vector<std::string> inside;
  for (std::string line; std::getline(lines, line);) {
    const size_t pathAt = line.find(' ', line.find(' ') + 1) + 1;
    const std::string path = line.substr(pathAt);
    const bool local = path.empty() || path[0] != '/' || path.rfind(folder.string() + "/", 0) == 0;
    if (local && fs::path(path).filename() != "Launcher.lock") inside.push_back(line);
  }
  return inside;
}

class TwoStartsTest : public FaultLoopFixture {};

TEST_F(TwoStartsTest, ExactlyOneWorksAndTheOtherWritesNothing) {
  // Slow enough that the update outlasts the start of the second launcher on a loaded machine.
  http_.SetLimitRate(128 * 1024);
  ASSERT_NO_FATAL_FAILURE(SetUpVersions(true));
  const int busy = patch::ExitCode(patch::ExitStatus::kAnotherLauncher);
  int converged = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    Restore(Start::kUpdate);
    const fs::path logs[] = {temp_.path() / "calls-a", temp_.path() / "calls-b"};
    for (const fs::path& log : logs) fs::remove(log);
    fs::remove(install() / "launcher.out");
    // The injection library only logs here: which files each of them changed.
    auto logging = [](const fs::path& log) {
      return kInjectionUsable
                 ? Environment{{"LD_PRELOAD", FAULT_INJECT_LIBRARY}, {"FAULT_LOG_FILE", log}}
                 : Environment{};
    };
    const pid_t a = StartLauncher(logging(logs[0]));
    const pid_t b = StartLauncher(logging(logs[1]));
    const LauncherRun runs[] = {WaitLauncherFor(a), WaitLauncherFor(b)};
    const std::string& output = runs[1].output;
    const int worker = runs[0].exitCode == 0 ? 0 : 1;
    ASSERT_EQ(runs[worker].exitCode, 0) << output;
    ASSERT_EQ(runs[1 - worker].exitCode, busy) << output;
    EXPECT_NE(output.find("Another launcher (process " + std::to_string(worker == 0 ? a : b) +
                          ") is working in " + fs::canonical(install()).string()),
              std::string::npos)
        << output;
    const std::vector<std::string> written = CallsInside(logs[1 - worker], install());
    EXPECT_TRUE(written.empty()) << written.front();
    const ::testing::AssertionResult installed = Converged();
    EXPECT_TRUE(installed);
    if (installed) ++converged;
  }
  std::printf("two starts at once: %d rounds, %d converged\n", kRounds, converged);
}

}  // namespace
}  // namespace fault_loops

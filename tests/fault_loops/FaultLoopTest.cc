// The fault loops: for a fresh install and for an update with a delete list, the N-th
// file-changing call of the launcher fails with ENOSPC, or with EIO, and every call after it too
// (a disk does not heal by itself), or the process is killed there. A failed run must end on its
// own with a non-zero status and a named cause, never "finished"; the next start without faults
// must leave the published tree installed, the delete list carried out and the pack's data
// exactly as its index records.
//
// By default N takes about kQuickPoints values spread over the calls of a clean run;
// FAULT_LOOPS=full in the environment takes every N.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_loops/FaultLoopFixture.h"

namespace fault_loops {
namespace {

constexpr long kQuickPoints = 5;

struct LoopCase {
  const char* name;
  Start start;
  const char* fault;    // "ENOSPC", "EIO" or "kill"
  long offset;          // the quick run's first N, so that the cases probe different calls
  bool deltas = false;  // the update fetches Game.bin as a delta
};

const LoopCase kLoopCases[] = {
    {"FreshENOSPC", Start::kFresh, "ENOSPC", 0},
    {"FreshEIO", Start::kFresh, "EIO", 1},
    {"FreshKill", Start::kFresh, "kill", 2},
    {"UpdateENOSPC", Start::kUpdate, "ENOSPC", 0},
    {"UpdateEIO", Start::kUpdate, "EIO", 1},
    {"UpdateKill", Start::kUpdate, "kill", 2},
    {"DeltaUpdateKill", Start::kUpdate, "kill", 1, true},
};

void PrintTo(const LoopCase& c, std::ostream* out) {
  *out << c.name;
}

bool FullLoops() {
  const char* loops = std::getenv("FAULT_LOOPS");
  return loops != nullptr && std::strcmp(loops, "full") == 0;
}

class FaultLoopTest : public FaultLoopFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(FaultLoopTest, EveryFailingCallEndsNamedAndTheNextStartConverges) {
  if (!kInjectionUsable) GTEST_SKIP() << "needs the injection library: plain build only";
  const LoopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetUpVersions(false, c.deltas));
  const bool kill = std::strcmp(c.fault, "kill") == 0;
  const size_t requestsBefore = http_.Requests().size();
  const long calls = CountCalls(c.start);
  ASSERT_GT(calls, 0);
  if (c.deltas) {
    const std::vector<std::string> requests = http_.Requests();
    EXPECT_TRUE(std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore),
                            requests.end(),
                            [](const std::string& line) {
                              return line.find("/deltas/") != std::string::npos &&
                                     line.find("_Game.bin") != std::string::npos;
                            }))
        << "the clean update fetches Game.bin as a delta";
  }
  const long step = FullLoops() ? 1 : std::max(1L, calls / kQuickPoints);
  std::vector<long> points;
  for (long n = 1 + c.offset * step / 3; n <= calls; n += step) points.push_back(n);
  if (points.back() != calls) points.push_back(calls);

  std::vector<std::string> failures;
  long converged = 0;
  for (const long n : points) {
    Restore(c.start);
    Environment environment = {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
                               {"FAULT_AT", std::to_string(n)}};
    environment.emplace_back(kill ? "FAULT_KILL" : "FAULT_ERRNO", kill ? "1" : c.fault);
    const LauncherRun faulted = RunLauncher(environment);
    const std::string at = std::string(c.name) + " N=" + std::to_string(n) + ": ";
    if (kill) {
      if (faulted.exitCode != 128 + SIGKILL && faulted.exitCode != 0) {
        failures.push_back(at + "exit " + std::to_string(faulted.exitCode) + "\n" + faulted.output);
      }
    } else if (const std::string problem = FailedRunProblem(faulted); !problem.empty()) {
      failures.push_back(at + problem + "\n" + faulted.output);
    }
    const LauncherRun next = RunLauncher({});
    const ::testing::AssertionResult installed = Converged();
    if (next.exitCode == 0 && installed) {
      ++converged;
    } else {
      failures.push_back(at + "the next start: exit " + std::to_string(next.exitCode) + ", " +
                         installed.message() + "\n" + next.output);
    }
  }
  std::printf("fault loop %s: %ld calls, %zu runs, %ld converged\n", c.name, calls, points.size(),
              converged);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Loops, FaultLoopTest, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cases the loops found, aimed at one file (FAULT_PATH) so that they do not depend on the order
// of the other calls: the last write to that file fails. The session's last writes came after it
// had said "Finished checking for updates!" (the error report's closing lines), so a failure
// there ended a run that claimed to have finished.
struct FoundCase {
  const char* name;
  Start start;
  const char* path;
};

const FoundCase kFoundCases[] = {
    {"last report line of an update", Start::kUpdate, "UpgradeErrorReport.txt"},
    {"last report line of a fresh install", Start::kFresh, "UpgradeErrorReport.txt"},
    {"last index save of an update", Start::kUpdate, "pkg.idx"},
    {"installed-state list of an update", Start::kUpdate, "FileList_old.txt"},
    {"delete history of an update", Start::kUpdate, "delFileHistory.txt"},
};

class FoundCaseTest : public FaultLoopFixture {};

TEST_F(FoundCaseTest, TheLastWriteToEachFileFailsNamedAndTheNextStartConverges) {
  if (!kInjectionUsable) GTEST_SKIP() << "needs the injection library: plain build only";
  ASSERT_NO_FATAL_FAILURE(SetUpVersions());
  for (const FoundCase& c : kFoundCases) {
    SCOPED_TRACE(c.name);
    const long calls = CountCalls(c.start, {{"FAULT_PATH", c.path}});
    ASSERT_GT(calls, 0);
    Restore(c.start);
    const LauncherRun faulted = RunLauncher({{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
                                             {"FAULT_PATH", c.path},
                                             {"FAULT_AT", std::to_string(calls)},
                                             {"FAULT_ERRNO", "ENOSPC"}});
    EXPECT_EQ(FailedRunProblem(faulted), "") << faulted.output;
    const LauncherRun next = RunLauncher({});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_TRUE(Converged());
  }
}

}  // namespace
}  // namespace fault_loops

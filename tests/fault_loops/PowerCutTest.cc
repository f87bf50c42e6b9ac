// The power-cut loop (root; CutDisk.h): the install lives on an ext4 image with its defaults
// (ordered data, delayed allocation), and the disk's power is cut during a fresh install (after
// the N-th "Download:" line), during an update, and some seconds after a completed session. The
// launcher is killed, the cut image mounted in the live one's place, and the next start without
// switches must end with 0 and leave the published tree installed (packed and loose files), the
// delete list carried out, and a pack "packtool check" accepts whole with no tail.
//
// The data of a completed session that was never flushed stays only in the page cache for up to
// half a minute, so the cuts after the end are the ones that find a missing flush: an "_old"
// list that claims files whose bytes the disk never received.
//
// The test command takes the rows marked quick; POWER_CUT_LOOPS=full in the environment takes
// every row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault_loops/CutDisk.h"
#include "tests/fault_loops/FaultLoopFixture.h"
#include "tests/support/Incompressible.h"
#include "tests/support/RunTool.h"

namespace fault_loops {
namespace {

namespace fs = std::filesystem;
using patch_publish::Count;
using patch_publish::ReadFile;
using testing_support::Incompressible;

// Each response held to this rate, so that a fresh install lasts a few seconds.
constexpr uint64_t kServerRate = 256u << 10;
constexpr uint64_t kImageBytes = 160u << 20;
constexpr int kPackedExtras = 100;
constexpr size_t kPackedExtraBytes = 30000;
constexpr int kLooseExtras = 40;
constexpr size_t kLooseExtraBytes = 20000;
// One packed and one loose file above the size stored from its package in pieces; their bytes
// repeat, so their packages are small and a cut can find them mid-store.
constexpr size_t kStreamedBytes = size_t{20} << 20;
constexpr auto kRunLimit = std::chrono::seconds(60);

enum class When { kAfterDownloadLines, kSecondsAfterTheEnd };

struct CutCase {
  const char* name;
  Start start;
  When when;
  int value;  // download lines seen, or seconds after the end
  bool quick;
};

const CutCase kCutCases[] = {
    {"fresh install, 8 downloads in", Start::kFresh, When::kAfterDownloadLines, 8, true},
    {"fresh install, 60 downloads in", Start::kFresh, When::kAfterDownloadLines, 60, true},
    {"fresh install, 30 downloads in", Start::kFresh, When::kAfterDownloadLines, 30, false},
    {"fresh install, 100 downloads in", Start::kFresh, When::kAfterDownloadLines, 100, false},
    {"fresh install, 150 downloads in", Start::kFresh, When::kAfterDownloadLines, 150, false},
    {"0 s after a fresh install", Start::kFresh, When::kSecondsAfterTheEnd, 0, true},
    {"3 s after a fresh install", Start::kFresh, When::kSecondsAfterTheEnd, 3, true},
    {"12 s after a fresh install", Start::kFresh, When::kSecondsAfterTheEnd, 12, false},
    {"update, 6 downloads in", Start::kUpdate, When::kAfterDownloadLines, 6, true},
    {"update, 8 downloads in", Start::kUpdate, When::kAfterDownloadLines, 8, false},
    {"0 s after an update", Start::kUpdate, When::kSecondsAfterTheEnd, 0, true},
    {"3 s after an update", Start::kUpdate, When::kSecondsAfterTheEnd, 3, false},
    {"12 s after an update", Start::kUpdate, When::kSecondsAfterTheEnd, 12, false},
};

bool FullLoops() {
  const char* loops = std::getenv("POWER_CUT_LOOPS");
  return loops != nullptr && std::strcmp(loops, "full") == 0;
}

const char* ImageOf(Start start) {
  return start == Start::kFresh ? "fresh.img" : "update.img";
}

class PowerCutTest : public FaultLoopFixture {
 protected:
  // Packed files in "data\cut" and loose ones in "sound" (a folder kept on the disk), beside
  // the fault loops' session.
  void AddCutFiles() {
    std::string repeating(kStreamedBytes, '\0');
    for (size_t j = 0; j < kStreamedBytes; ++j) repeating[j] = static_cast<char>(j % 251);
    patch_publish::WriteFile(game() / "data" / "cut" / "large.bin", repeating);
    extraNames_.push_back("data\\cut\\large.bin");
    patch_publish::WriteFile(game() / "sound" / "large.wav", repeating);
    looseNames_.push_back("large.wav");
    for (int i = 0; i < kPackedExtras; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%03d.bin", i);
      patch_publish::WriteFile(game() / "data" / "cut" / name,
                               Incompressible(kPackedExtraBytes, static_cast<uint32_t>(i)));
      extraNames_.push_back(std::string("data\\cut\\") + name);
    }
    for (int i = 0; i < kLooseExtras; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "s%03d.wav", i);
      patch_publish::WriteFile(game() / "sound" / name,
                               Incompressible(kLooseExtraBytes, static_cast<uint32_t>(1000 + i)));
      looseNames_.push_back(name);
    }
  }

  // An ext4 image holding the install as it was before the fresh install or the update.
  bool MakeStartImage(Start start) {
    if (!disk_->MakeImage(ImageOf(start), kImageBytes) || !disk_->Mount(ImageOf(start), install()))
      return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(Snapshot(start))) {
      fs::copy(entry.path(), install() / entry.path().filename(), fs::copy_options::recursive);
    }
    return disk_->Unmount(install());
  }

  ::testing::AssertionResult LooseFilesInstalled() const {
    for (const std::string& name : looseNames_) {
      const fs::path installed = install() / "sound" / name;
      if (!fs::exists(installed) || ReadFile(installed) != ReadFile(game() / "sound" / name)) {
        return ::testing::AssertionFailure() << "sound\\" << name << " is missing or differs";
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Runs the session on the live image and cuts the power at the row's moment; "" or what
  // went wrong on the way (not a verdict on the launcher).
  std::string CutDuring(const CutCase& c) {
    if (c.when == When::kSecondsAfterTheEnd) {
      const LauncherRun run = RunLauncher({}, kRunLimit);
      if (run.exitCode != 0)
        return "the session to cut after ended with " + std::to_string(run.exitCode);
      std::this_thread::sleep_for(std::chrono::seconds(c.value));
      return disk_->Cut("live.img", "cut.img") ? "" : disk_->Error();
    }
    fs::remove(install() / "launcher.out");
    const pid_t pid = StartLauncher({});
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      const fs::path output = install() / "launcher.out";
      if (fs::exists(output) &&
          Count(ReadFile(output), "Download:") >= static_cast<size_t>(c.value)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool cut = disk_->Cut("live.img", "cut.img");
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return cut ? "" : disk_->Error();
  }

  // One row: "" when the start after the cut converged, else what it left.
  std::string RunRow(const CutCase& c) {
    if (!disk_->Cut(ImageOf(c.start), "live.img") || !disk_->Mount("live.img", install())) {
      return "setting up: " + disk_->Error();
    }
    std::string problem = CutDuring(c);
    if (!disk_->Unmount(install())) return "unmounting the live image: " + disk_->Error();
    if (!problem.empty()) return problem;
    if (!disk_->Mount("cut.img", install())) return "mounting the cut image: " + disk_->Error();
    const LauncherRun next = RunLauncher({}, kRunLimit);
    const testing_support::ToolRun check = testing_support::RunBuiltTool(
        "tools/packtool/packtool", "check --game " + testing_support::Quote(install().string()));
    if (next.exitCode != 0) {
      problem = "the next start ended with " + std::to_string(next.exitCode) + "\n" + next.output;
    } else if (check.exitCode != 0) {
      problem = "packtool check: " + check.output;
    } else if (const ::testing::AssertionResult loose = LooseFilesInstalled(); !loose) {
      problem = loose.message();
    } else if (const ::testing::AssertionResult converged = Converged(); !converged) {
      problem = converged.message();
    }
    if (!disk_->Unmount(install())) problem += "; unmounting the cut image: " + disk_->Error();
    disk_->RemoveImage("live.img");
    disk_->RemoveImage("cut.img");
    return problem;
  }

  std::unique_ptr<CutDisk> disk_;
  std::vector<std::string> looseNames_;
};

TEST_F(PowerCutTest, EveryCutConvergesOnTheNextStartWithoutSwitches) {
  if (!kInjectionUsable) GTEST_SKIP() << "runs the built launcher: plain build only";
  disk_ = std::make_unique<CutDisk>(temp_.path() / "disk");
  if (!disk_->Error().empty()) GTEST_SKIP() << "no disk to cut: " << disk_->Error();
  AddCutFiles();
  http_.SetLimitRate(kServerRate);
  ASSERT_NO_FATAL_FAILURE(SetUpVersions(true));
  fs::remove_all(install());
  fs::create_directory(install());
  ASSERT_TRUE(MakeStartImage(Start::kFresh)) << disk_->Error();
  ASSERT_TRUE(MakeStartImage(Start::kUpdate)) << disk_->Error();

  int rows = 0;
  int converged = 0;
  for (const CutCase& c : kCutCases) {
    if (!c.quick && !FullLoops()) continue;
    ++rows;
    const std::string problem = RunRow(c);
    std::printf("power cut %s: %s\n", c.name, problem.empty() ? "converged" : "FAILED");
    if (problem.empty()) {
      ++converged;
    } else {
      ADD_FAILURE() << c.name << ": " << problem;
    }
  }
  std::printf("power cuts: %d, converged %d\n", rows, converged);
}

}  // namespace
}  // namespace fault_loops

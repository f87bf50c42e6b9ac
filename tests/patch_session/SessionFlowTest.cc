// The course of a session: the overall bar's positions, a stop before the session starts its
// work, FILE CHECK after a session that ended early, and the built Launcher.exe: its exit codes,
// and a run killed mid-way that the next run completes to a correct install with a loadable pack.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ServerRecord.h"
#include "core/Deployment.h"
#include "platform/FolderLock.h"
#include "tests/patch_session/SessionFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch::PatchNotification;

using patch_publish::Count;

class SessionFlowTest : public SessionFixture {};

TEST_F(SessionFlowTest, OverallBarMovesEveryTwentyEntries) {
  AddExtraFiles(35, 100);  // with the fixture's 10 entries: 45
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  testing_support::RecordingPatchHost host;
  ASSERT_TRUE(RunEngine(host).completed) << Report();
  std::vector<int64_t> positions;
  for (const PatchNotification& n : host.Notifications()) {
    if (n.message == patch::WM_PATCH_PROGRESS && n.wParam == patch::kOverallBar) {
      positions.push_back(n.lParam);
    }
  }
  EXPECT_EQ(positions, (std::vector<int64_t>{0, 0, 20, 40, 45}));
  EXPECT_TRUE(Installed(kPackedNames));
}

TEST_F(SessionFlowTest, StopBeforeTheWorkEndsWithoutFurtherStatus) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  testing_support::RecordingPatchHost host;
  const EngineRun run = RunEngine(
      host, {}, [](const PatchNotification& n) { return n.message == patch::WM_PATCH_STATUS; });
  EXPECT_FALSE(run.completed);
  EXPECT_EQ(run.state, patch::SessionState::kStopped);
  EXPECT_EQ(host.StatusTexts(), std::vector<std::u16string>{u"Checking..."});
  EXPECT_TRUE(http_.Requests().empty());
  EXPECT_FALSE(host.ButtonEnabled(patch::PatchButton::kStart));
}

// Each session has its own stop: a stopped session in the same process leaves the next one its
// whole report, from its first line on, and its work.
TEST_F(SessionFlowTest, AStoppedSessionDoesNotStopTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  testing_support::RecordingPatchHost stopped;
  ASSERT_FALSE(RunEngine(stopped, {}, [](const PatchNotification&) { return true; }).completed);
  fs::remove(install() / "UpgradeErrorReport.txt");

  testing_support::RecordingPatchHost host;
  const EngineRun run = RunEngine(host);
  EXPECT_TRUE(run.completed) << Report();
  EXPECT_EQ(run.state, patch::SessionState::kOk);
  EXPECT_NE(Report().find("LauncherVer:"), std::string::npos) << Report();
  EXPECT_TRUE(Installed(kPackedNames));
}

// A FILE CHECK in a folder another launcher holds repairs nothing there: its installed state and
// shader cache stay, and the check says who holds the folder instead.
TEST_F(SessionFlowTest, FileCheckInAFolderAnotherLauncherHoldsChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  ASSERT_TRUE(RunEngine().completed) << Report();
  const fs::path oldList = install() / "GameDataFileList_old.txt";
  ASSERT_TRUE(fs::exists(oldList));
  fs::create_directory(install() / "shaders");
  const platform::FolderLock other = platform::FolderLock::Acquire(install().string());
  ASSERT_TRUE(other.Held());

  fs::current_path(install());
  testing_support::RecordingPatchHost host;
  pack::PackCtrl pack;
  {
    patch::SessionDriver session(host, pack);
    EXPECT_EQ(session.FileCheck(), patch::SessionDriver::StartResult::kFolderBusy);
  }
  fs::current_path(temp_.path());
  EXPECT_TRUE(fs::exists(oldList));
  EXPECT_TRUE(fs::exists(install() / "shaders"));
  ASSERT_EQ(host.MessageBoxes().size(), 1u);
  EXPECT_NE(host.MessageBoxes()[0].text.find("Another launcher"), std::string::npos);
}

// A session that ends before its check (lists not loaded, server unreachable) leaves FILE CHECK
// on, so the player can run another without restarting; PLAY stays off.
TEST_F(SessionFlowTest, ASessionThatEndsEarlyLeavesFileCheckOn) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  const testing_support::RefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  struct Row {
    const char* what;
    std::function<void()> damage;  // to the served tree or the server record
    std::function<void()> undo;    // puts it back for the next row
    patch::CauseKind cause;
  };
  const fs::path version = root() / "release" / "CompressionGameData" / "version.txt";
  const fs::path list = DataDir() / "_GameDataFileList.txt";
  const std::string record = patch_publish::ReadFile(install() / "UpgradeClient.bin");
  const Row rows[] = {
      {"version.txt answered with 404", [&] { fs::rename(version, temp_.path() / "v"); },
       [&] { fs::rename(temp_.path() / "v", version); }, patch::CauseKind::kBadData},
      {"the main list answered with 404", [&] { fs::rename(list, temp_.path() / "l"); },
       [&] { fs::rename(temp_.path() / "l", list); }, patch::CauseKind::kBadData},
      {"the server refuses connections",
       [&] {
         const app::ServerRecordBytes bytes =
             app::EncodeServerRecord({"127.0.0.1:" + std::to_string(refusing.port()), "release",
                                      core::Deployment().zoneLabel, true},
                                     core::Deployment().recordPassword);
         patch_publish::WriteFile(install() / "UpgradeClient.bin",
                                  std::string(bytes.begin(), bytes.end()));
       },
       [&] { patch_publish::WriteFile(install() / "UpgradeClient.bin", record); },
       patch::CauseKind::kServer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.damage();
    testing_support::RecordingPatchHost host;
    const EngineRun run = RunEngine(host, {.retryLimit = 0});
    row.undo();
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.cause.kind, row.cause) << patch::CauseText(run.cause);
    EXPECT_TRUE(host.ButtonEnabled(patch::PatchButton::kFileCheck));
    EXPECT_FALSE(host.ButtonEnabled(patch::PatchButton::kStart));
  }
  // The retry the button gives: the next session against the whole tree completes.
  testing_support::RecordingPatchHost host;
  EXPECT_TRUE(RunEngine(host, {.fullCheck = true, .packCheck = true}).completed) << Report();
  EXPECT_TRUE(host.ButtonEnabled(patch::PatchButton::kFileCheck));
  EXPECT_TRUE(Installed(kPackedNames));
}

TEST_F(SessionFlowTest, LauncherExitCodes) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true));
  EXPECT_EQ(WaitLauncher(SpawnLauncher({"--headless"})), 0);
  EXPECT_TRUE(Installed(kPackedLooseMode));
  const std::string output = patch_publish::ReadFile(install() / "launcher.out");
  EXPECT_NE(output.find("Finished checking for updates!\n"), std::string::npos) << output;

  // A server without lists (404): the session ends with the list failure, bad data.
  fs::rename(DataDir() / "_GameDataFileList.txt", DataDir() / "moved.txt");
  EXPECT_EQ(WaitLauncher(SpawnLauncher()), 4);
  EXPECT_NE(patch_publish::ReadFile(install() / "launcher.out").find("Load FileList failed!!"),
            std::string::npos);
}

// Ctrl-C stops the session, the running transfer included (exit code 130); SIGKILL ends it
// anywhere.
// Each run goes on from what the one before left; the last one completes the install.
TEST_F(SessionFlowTest, InterruptedLauncherIsCompletedByTheNextRun) {
  AddExtraFiles(400, 30000);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  struct Case {
    int signal;
    int exitCode;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGKILL, 128 + SIGKILL}}) {
    SCOPED_TRACE(c.signal);
    const size_t before = Count(Report(), "Add File To Pack");
    const pid_t pid = SpawnLauncher();
    // Signal it once it has stored some files, while more are on their way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(Report(), "Add File To Pack") < before + 40 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_EQ(WaitLauncher(pid), c.exitCode);
    const size_t stored = Count(Report(), "Add File To Pack") - before;
    EXPECT_GE(stored, 40u);
    EXPECT_LT(stored, 200u) << "the launcher ended before it was signalled";
  }

  EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
  EXPECT_TRUE(Installed(kPackedNames));
  FetchedSinceLast();
  EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
}

// A new launcher for the right zone replaces the installed one and the process becomes it,
// with "-noreborn" and the same arguments; one for another zone ends the launcher untouched.
TEST_F(SessionFlowTest, LauncherRestartsAsTheNewLauncherOfItsZone) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true));
  ASSERT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
  const std::string installed = patch_publish::ReadFile(install() / "Launcher.exe");
  struct Case {
    const char* newLauncher;
    int exitCode;
    bool replaced;
  };
  for (const Case c : {Case{WRONG_ZONE_LAUNCHER, 0, false}, Case{RIGHT_ZONE_LAUNCHER, 7, true}}) {
    SCOPED_TRACE(c.newLauncher);
    fs::copy_file(c.newLauncher, launcher(), fs::copy_options::overwrite_existing);
    Publish();
    fs::remove(install() / "restarted.txt");
    EXPECT_EQ(WaitLauncher(SpawnLauncher({"-q", "--headless"})), c.exitCode) << Report();
    EXPECT_EQ(patch_publish::ReadFile(install() / "Launcher.exe") == installed, !c.replaced);
    EXPECT_EQ(fs::exists(install() / "GameDataFileList_old.txt"), !c.replaced);
    if (c.replaced) {
      EXPECT_EQ(patch_publish::ReadFile(install() / "restarted.txt"),
                "Launcher.exe\n-noreborn\n-q\n--headless\n");
    }
  }
}

}  // namespace
}  // namespace patch_session

// Shared by the session tests: the publisher fixture's game published with patch-publish and
// served by a real nginx on 127.0.0.1, an install folder ("install") with the server record,
// "LauncherMod.ini" (HTTP only) and the published launcher, and a patch session run in this
// process on that folder, or the built Launcher.exe run on it.
//
// RunEngine() makes the working folder the install folder, starts a fresh session through a
// SessionDriver (as a new process would: the installed state and the transport start over) and
// waits for its end.
// Single-threaded apart from the session's worker.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "patch/SessionDriver.h"
#include "tests/patch_publish/PublishFixture.h"
#include "tests/support/HttpServer.h"
#include "tests/support/RecordingPatchHost.h"

namespace patch_session {

struct EngineRun {
  bool completed = false;
  patch::SessionState state = patch::SessionState::kOk;
  patch::Cause cause;  // what the session ended with
};

struct EngineOptions {
  bool fullCheck = false;
  bool quickCheck = false;
  bool packCheck = false;
  int retryLimit = -1;  // as the window: without end
};

// Asked on the worker's thread for each notification posted: true asks the session to stop, as
// the player would.
using StopWhen = std::function<bool(const patch::PatchNotification&)>;

class SessionFixture : public patch_publish::PublishFixture {
 protected:
  // Publishes the fixture's game, starts nginx and prepares the install folder. With
  // `builtLauncher` the launcher published and installed is the built Launcher.exe;
  // `publishArguments` go to the publisher (a signing key).
  void SetUpSession(bool packMode, bool builtLauncher = false,
                    const std::string& publishArguments = "");
  // Adds `count` files "data\extra\fNNN.bin" of `size` bytes to the game (before SetUpSession);
  // Installed() checks them in the pack. Their bytes repeat, so their packages are small, or
  // with `incompressible` are as large as the files (a throttled server then sets their pace).
  void AddExtraFiles(int count, size_t size, bool incompressible = false);

  // Runs the built Launcher.exe in the install folder with `arguments`, its output going to
  // "launcher.out" there; returns its process id.
  pid_t SpawnLauncher(const std::vector<std::string>& arguments = {});
  // Waits for it; the exit code, or 128 + the signal that ended it.
  static int WaitLauncher(pid_t pid);
  void TearDown() override;

  EngineRun RunEngine(testing_support::RecordingPatchHost& host, EngineOptions options = {},
                      StopWhen stopWhen = {});
  EngineRun RunEngine(EngineOptions options = {}) {
    testing_support::RecordingPatchHost host;
    return RunEngine(host, options);
  }

  // The names of the game packages fetched since the last call (list names, "_" dropped).
  std::vector<std::string> FetchedSinceLast();

  // True when every listed file except the launcher is installed with the listed bytes: in
  // the pack for the names `packed`, as loose files otherwise; a fresh pack controller reads
  // the index (so the pack on disk is loadable).
  ::testing::AssertionResult Installed(const std::vector<std::string>& packed) const;

  std::filesystem::path install() const { return temp_.path() / "install"; }
  std::string Report() const;

  testing_support::HttpServer http_;
  size_t seenRequests_ = 0;
  std::vector<std::string> extraNames_;
};

// The fixture game's names stored in the pack in pack mode.
extern const std::vector<std::string> kPackedNames;
// ... and in loose mode.
extern const std::vector<std::string> kPackedLooseMode;

}  // namespace patch_session

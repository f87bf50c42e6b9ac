// The window tests' fixture: a small game published with patch-publish and served by nginx on
// 127.0.0.1 (tests/patch_session's SessionFixture: install folder with the built Launcher.exe,
// the server record and "LauncherMod.ini"), a "Banner.ini" whose pages are blank, and the
// built Launcher.exe started there on the test process's desktop (Desktop: Xvfb and a session
// bus, one per test process) with its home and XDG folders in the fixture's temporary folder.
//
// Waiting helpers poll the accessible tree until a condition holds or a generous deadline
// passes (a loaded machine is slow; nothing here measures speed). Single-threaded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/patch_session/SessionFixture.h"
#include "tests/ui_window/Accessible.h"
#include "tests/ui_window/Desktop.h"
#include "tests/ui_window/Screenshot.h"

namespace ui_window_test {

inline constexpr auto kWindowWait = std::chrono::seconds(60);

class WindowFixture : public patch_session::SessionFixture {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Publishes and serves the game (each response limited to `bytesPerSecond`, 0: no limit) and
  // prepares the install folder; with `banner` a "Banner.ini" of blank pages.
  void PrepareGame(uint64_t bytesPerSecond = 0, bool banner = true);
  // Starts Launcher.exe in the install folder with `arguments` and `extraEnvironment`
  // ("NAME=value"); the process is ended at TearDown if the test leaves it running.
  pid_t StartLauncher(const std::vector<std::string>& arguments = {},
                      const std::vector<std::string>& extraEnvironment = {});
  // The exit code once the launcher ended within `wait`; nullopt when it still runs.
  std::optional<int> WaitExit(std::chrono::milliseconds wait);

  // Polls the launcher's accessible tree until `ready` holds; the last snapshot either way
  // (the test checks `ready` again to fail with a description).
  AccessibleSnapshot WaitAccessible(const std::function<bool(const AccessibleSnapshot&)>& ready,
                                    std::chrono::milliseconds wait = kWindowWait);
  // The window is up: all five buttons are there.
  static bool WindowUp(const AccessibleSnapshot& snapshot);
  // Clicks `item` as a person would: the pointer moves over its middle, then button 1 goes
  // down and up there (XTEST); true when xdotool did both.
  bool Click(const AccessibleItem& item) const;
  // A screenshot saved as `name`.png in the fixture's folder.
  Picture Screenshot(const std::string& name) const;
  // The path of screenshot `name`, which goes with the fixture's folder at the end.
  std::string ScreenshotPath(const std::string& name) const;
  // Copies screenshot `name` to testing::TempDir() as "<test>-<process id>-<name>.png", so it
  // outlives the test; that path (or why the copy failed) for a failure message.
  std::string KeepScreenshot(const std::string& name) const;
  // "LauncherVer" lines of the error report: one per session started.
  size_t SessionsStarted() const;

  static std::unique_ptr<Desktop> desktop_;
  pid_t launcher_ = 0;
};

}  // namespace ui_window_test

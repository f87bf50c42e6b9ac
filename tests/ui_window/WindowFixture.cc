/*
 * Runs the built launcher as a child process and drives its window on a desktop that the tests of
 * a suite share. The process id in launcher_ ties the methods together: StartLauncher sets it,
 * WaitExit clears it once the process has been reaped, and TearDown uses it to find a launcher
 * that is still running. Screenshots go by name, so Screenshot must have saved a picture before
 * KeepScreenshot can copy it out of the temporary folder.
 */
#include "tests/ui_window/WindowFixture.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace ui_window_test {

namespace fs = std::filesystem;

std::unique_ptr<Desktop> WindowFixture::desktop_;

void WindowFixture::SetUpTestSuite() {
  desktop_ = std::make_unique<Desktop>();
}

void WindowFixture::TearDownTestSuite() {
  desktop_.reset();
}

// The desktop outlives each test, so the pointer would otherwise start wherever the previous test
// left it.
void WindowFixture::SetUp() {
  ASSERT_TRUE(desktop_->Ok()) << desktop_->Why();
  desktop_->ParkPointer();
}

// The zero wait reaps a launcher that has already ended; one still running is killed and waited
// for before the base class tears down the session.
void WindowFixture::TearDown() {
  if (launcher_ > 0 && !WaitExit(std::chrono::milliseconds(0))) {
    kill(launcher_, SIGKILL);
    WaitLauncher(launcher_);
  }
  SessionFixture::TearDown();
}

void WindowFixture::PrepareGame(uint64_t bytesPerSecond, bool banner) {
  http_.SetLimitRate(bytesPerSecond);
  SetUpSession(/*packMode=*/true, /*builtLauncher=*/true);
  if (banner) {
    patch_publish::WriteFile(install() / "Banner.ini",
                             "Notice about:blank\r\nPage about:blank\r\nSteam about:blank\r\n");
  }
}

pid_t WindowFixture::StartLauncher(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& extraEnvironment) {
  // In the sanitizer build a window's process ends holding what GTK, WebKitGTK and the
  // accessibility bus keep for a process's life; their leak report would change its exit code.
  std::vector<std::pair<std::string, std::string>> set = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const std::string& entry : extraEnvironment) {
    // Splits at the first '=', so a value may contain more of them; every entry needs at least
    // one.
    const size_t equals = entry.find('=');
    set.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
  }
  // SpawnLauncher passes this process's environment on: set the extras around it.
  std::vector<std::pair<std::string, std::optional<std::string>>> previous;
  for (const auto& [name, value] : set) {
    const char* old = getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate getenv's pointer. nullopt marks
    // a variable that was unset, so it is removed afterwards and not left empty.
    previous.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  launcher_ = SpawnLauncher(arguments);
  for (const auto& [name, value] : previous) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  return launcher_;
}

// Hands out an exit code once: after that, as before any start, launcher_ is 0 and the result is
// nullopt at once.
std::optional<int> WindowFixture::WaitExit(std::chrono::milliseconds wait) {
  if (launcher_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(launcher_, &status, WNOHANG);
    if (ended == launcher_) {
      // A reaped id may be reused by the system, so it must not be signalled or waited for again.
      launcher_ = 0;
      // Death by signal follows the shell's convention: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Checked after waitpid, so a wait of 0 still polls once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

AccessibleSnapshot WindowFixture::WaitAccessible(
    const std::function<bool(const AccessibleSnapshot&)>& ready, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  AccessibleSnapshot snapshot;
  // Without a launcher the result is an empty snapshot, and `ready` is never called.
  while (launcher_ > 0) {
    snapshot = AccessibleSnapshot::Take(launcher_);
    if (ready(snapshot) || std::chrono::steady_clock::now() >= deadline) break;
    if (kill(launcher_, 0) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return snapshot;
}

bool WindowFixture::WindowUp(const AccessibleSnapshot& snapshot) {
  for (const char* name : {"Play", "File check", "Settings", "Community", "Close"}) {
    if (!snapshot.Has("button", name)) return false;
  }
  return true;
}

bool WindowFixture::Click(const AccessibleItem& item) const {
  // With --sync the click waits until the pointer has moved. The middle is rounded down: x 100 and
  // width 25 give 112.
  return desktop_->Xdotool("mousemove --sync " + std::to_string(item.x + item.width / 2) + " " +
                           std::to_string(item.y + item.height / 2) + " click 1");
}

Picture WindowFixture::Screenshot(const std::string& name) const {
  return Picture::Screenshot(ScreenshotPath(name));
}

std::string WindowFixture::ScreenshotPath(const std::string& name) const {
  return (temp_.path() / (name + ".png")).string();
}

std::string WindowFixture::KeepScreenshot(const std::string& name) const {
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path kept =
      fs::path(testing::TempDir()) / (test + "-" + std::to_string(getpid()) + "-" + name + ".png");
  // With an error code the copy reports failure without throwing, so the caller's own failure
  // message still gets printed.
  std::error_code error;
  fs::copy_file(ScreenshotPath(name), kept, fs::copy_options::overwrite_existing, error);
  if (error) return "(" + name + ".png not kept: " + error.message() + ")";
  return kept.string();
}

size_t WindowFixture::SessionsStarted() const {
  return patch_publish::Count(Report(), "LauncherVer:");
}

}  // namespace ui_window_test

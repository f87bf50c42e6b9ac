// A start that cannot hand over to its copy, with a display: a read-only game folder shows a
// dialog in the player's words and ends with the local-disk status; a second start in a folder
// whose launcher runs brings that launcher's window to the front and ends with 6.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui_window/WindowFixture.h"

namespace ui_window_test {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::RunShellCommand;

// Where both tests look at the screen: inside the launcher's window (1154 x 711 at 0,0), away
// from its buttons and from the covering window's text and button.
constexpr int kProbeX = 900;
constexpr int kProbeY = 500;
constexpr uint32_t kCoverColour = 0x123456;

class StartRefusalWindowTest : public WindowFixture {
 protected:
  void TearDown() override {
    if (cover_ > 0) {
      kill(cover_, SIGKILL);
      waitpid(cover_, nullptr, 0);
    }
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) {
      RunShellCommand("umount " + Quote(*mount));
    }
    WindowFixture::TearDown();
  }
  // `command` through the shell; true on exit code 0. A mount made is undone at TearDown.
  bool Mount(const std::string& arguments, const fs::path& target) {
    if (RunShellCommand("mount " + arguments + " 2>&1").exitCode != 0) return false;
    if (std::find(mounts_.begin(), mounts_.end(), target.string()) == mounts_.end()) {
      mounts_.push_back(target.string());
    }
    return true;
  }
  // A plain window over the whole screen, in kCoverColour.
  void Cover() {
    cover_ = fork();
    if (cover_ == 0) {
      execl("/usr/bin/xmessage", "xmessage", "-geometry", "1280x800+0+0", "-bg", "#123456", "-fg",
            "#123456", "cover", nullptr);
      _exit(127);
    }
  }
  // Screenshots until the probe pixel is (or is not) `rgb`; the last one's pixel.
  uint32_t WaitProbe(const std::string& name, uint32_t rgb, bool equal) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
    uint32_t seen = 0;
    do {
      const Picture picture = Screenshot(name);
      if (picture.Ok()) seen = picture.Rgb(kProbeX, kProbeY);
      if ((seen == rgb) == equal) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return seen;
  }
  // The exit code of `pid` once it ended within the wait; otherwise it is killed and -1.
  static int WaitOrKill(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Output() const { return patch_publish::ReadFile(install() / "launcher.out"); }

  pid_t cover_ = 0;
  std::vector<std::string> mounts_;
};

TEST_F(StartRefusalWindowTest, AReadOnlyFolderIsSaidInADialogAndEndsWithFive) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  PrepareGame();
  // The launcher's output goes to a file outside the read-only folder, mounted over its name.
  const fs::path output = temp_.path() / "refused.out";
  patch_publish::WriteFile(output, "");
  patch_publish::WriteFile(install() / "launcher.out", "");
  const std::string folder = install().string();
  ASSERT_TRUE(Mount("--bind " + Quote(folder) + " " + Quote(folder), install()));
  ASSERT_TRUE(Mount("-o remount,bind,ro " + Quote(folder), install()));
  ASSERT_TRUE(Mount("--bind " + Quote(output.string()) + " " + Quote(folder + "/launcher.out"),
                    install() / "launcher.out"));

  StartLauncher();
  const AccessibleSnapshot shown = WaitAccessible([](const AccessibleSnapshot& snapshot) {
    return snapshot.Has("button", "OK") &&
           !snapshot.Find("dialog", "Moonridge launcher").role.empty();
  });
  const AccessibleItem ok = shown.Find("button", "OK");
  ASSERT_FALSE(ok.role.empty()) << shown.Describe() << patch_publish::ReadFile(output);
  EXPECT_TRUE(shown.Has("dialog", "Moonridge launcher")) << shown.Describe();
  const Picture picture = Screenshot("read-only-dialog");
  EXPECT_TRUE(picture.Ok());
  std::printf("the dialog: %s\n", KeepScreenshot("read-only-dialog").c_str());
  // The player reads the words and presses OK, as a person would: the pointer over the button.
  desktop_->Xdotool("mousemove " + std::to_string(ok.x + ok.width / 2) + " " +
                    std::to_string(ok.y + ok.height / 2) + " click 1");
  desktop_->ParkPointer();
  EXPECT_EQ(WaitExit(kWindowWait), std::optional<int>(5));
  const std::string said = patch_publish::ReadFile(output);
  EXPECT_NE(said.find("Launcher: the game folder \"" + folder +
                      "\" cannot be written to (Read-only file system). "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("make the folder writable for you"), std::string::npos) << said;
  EXPECT_EQ(said.find("Err Return"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(install() / "_Launcher.exe"));
}

TEST_F(StartRefusalWindowTest, ASecondStartBringsTheRunningWindowForward) {
  PrepareGame();
  StartLauncher();
  const pid_t first = launcher_;
  const AccessibleSnapshot up = WaitAccessible(WindowUp);
  ASSERT_TRUE(WindowUp(up)) << up.Describe();

  Cover();
  ASSERT_EQ(WaitProbe("covered", kCoverColour, true), kCoverColour) << KeepScreenshot("covered");

  const pid_t second = SpawnLauncher();
  EXPECT_EQ(WaitOrKill(second), 6) << Output();
  EXPECT_NE(Output().find("Launcher: another launcher already runs in " + install().string() +
                          " (process " + std::to_string(first) +
                          "); its window is brought to "
                          "the front."),
            std::string::npos)
      << Output();
  // No dialog of the second start: the running launcher's window is what the player sees.
  const uint32_t seen = WaitProbe("raised", kCoverColour, false);
  EXPECT_NE(seen, kCoverColour);
  std::printf("covered: %s, raised: %s\n", KeepScreenshot("covered").c_str(),
              KeepScreenshot("raised").c_str());
  EXPECT_EQ(RunShellCommand("xdotool search --name '^Moonridge launcher$'").output, "");
  EXPECT_FALSE(WaitExit(std::chrono::milliseconds(0)));  // the first runs on
}

}  // namespace
}  // namespace ui_window_test

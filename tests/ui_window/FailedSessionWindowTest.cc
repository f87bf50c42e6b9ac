// The main window of the built Launcher.exe over a session that fails: a server without
// version.txt (404). The status line, as assistive software and the screen show it, says the
// failure and its cause instead of the completion; PLAY stays off, FILE CHECK comes on, and
// once the server has its tree a click on it runs a session that completes; the cross still ends
// the launcher with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/ui_window/FrameCheck.h"
#include "tests/ui_window/WindowFixture.h"

namespace ui_window_test {
namespace {

namespace fs = std::filesystem;

// The status line's text, as assistive software reads it.
std::string StatusText(const AccessibleSnapshot& snapshot) {
  for (const AccessibleItem& item : snapshot.items()) {
    if (item.role == "status") return item.name;
  }
  return {};
}

class FailedSessionWindowTest : public WindowFixture {};

TEST_F(FailedSessionWindowTest, StatusLineSaysTheCauseAndFileCheckRetries) {
  PrepareGame();
  const fs::path version = root() / "release" / "CompressionGameData" / "version.txt";
  const fs::path aside = temp_.path() / "version.txt";
  fs::rename(version, aside);
  StartLauncher();
  const AccessibleSnapshot ended = WaitAccessible([](const AccessibleSnapshot& snapshot) {
    return StatusText(snapshot).rfind("Not up to date: ", 0) == 0 &&
           snapshot.Find("button", "File check").enabled;
  });
  const std::string status = StatusText(ended);
  ASSERT_EQ(status.rfind("Not up to date: ", 0), 0u) << ended.Describe() << Report();
  EXPECT_NE(status.find("HTTP 404 Not Found: http://127.0.0.1:"), std::string::npos) << status;
  EXPECT_NE(status.find("/version.txt"), std::string::npos) << status;
  EXPECT_EQ(Report().find("Patch OK"), std::string::npos) << Report();
  EXPECT_FALSE(ended.Find("button", "Play").enabled) << ended.Describe();
  EXPECT_TRUE(ended.Find("button", "Close").enabled) << ended.Describe();
  const AccessibleItem check = ended.Find("button", "File check");
  ASSERT_TRUE(check.enabled) << ended.Describe();
  // Kept for a look at what the player sees.
  ASSERT_TRUE(Screenshot("failed").Ok());
  std::printf("[ shot     ] %s\n", KeepScreenshot("failed").c_str());
  EXPECT_EQ(SessionsStarted(), 1u) << Report();

  // The server has its tree again: FILE CHECK runs a new session in the same launcher.
  fs::rename(aside, version);
  EXPECT_TRUE(Click(check));
  desktop_->ParkPointer();
  const AccessibleSnapshot done = WaitAccessible([](const AccessibleSnapshot& snapshot) {
    return StatusText(snapshot) == "Finished checking for updates!";
  });
  ASSERT_EQ(StatusText(done), "Finished checking for updates!") << done.Describe() << Report();
  EXPECT_EQ(SessionsStarted(), 2u) << Report();
  EXPECT_TRUE(done.Find("button", "Play").enabled) << done.Describe();
  EXPECT_TRUE(done.Find("button", "File check").enabled) << done.Describe();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
  ASSERT_TRUE(Screenshot("retried").Ok());
  std::printf("[ shot     ] %s\n", KeepScreenshot("retried").c_str());

  EXPECT_TRUE(Click(done.Find("button", "Close")));
  desktop_->ParkPointer();
  EXPECT_EQ(WaitExit(std::chrono::seconds(30)), std::optional<int>(0));
}

}  // namespace
}  // namespace ui_window_test

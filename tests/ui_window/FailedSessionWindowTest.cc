// The main window of the built Launcher.exe over a session that fails: a server without
// version.txt (404). The status line, as assistive software and the screen show it, says the
// failure and its cause instead of the completion; PLAY stays off; the cross still ends the
// launcher with 0.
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

TEST_F(FailedSessionWindowTest, StatusLineSaysTheCauseInsteadOfTheCompletion) {
  PrepareGame();
  fs::remove(root() / "release" / "CompressionGameData" / "version.txt");
  StartLauncher();
  const AccessibleSnapshot ended = WaitAccessible([](const AccessibleSnapshot& snapshot) {
    return StatusText(snapshot).rfind("Not up to date: ", 0) == 0;
  });
  const std::string status = StatusText(ended);
  ASSERT_EQ(status.rfind("Not up to date: ", 0), 0u) << ended.Describe() << Report();
  EXPECT_NE(status.find("HTTP 404 Not Found: http://127.0.0.1:"), std::string::npos) << status;
  EXPECT_NE(status.find("/version.txt"), std::string::npos) << status;
  EXPECT_EQ(Report().find("Patch OK"), std::string::npos) << Report();
  EXPECT_FALSE(ended.Find("button", "Play").enabled) << ended.Describe();
  EXPECT_TRUE(ended.Find("button", "Close").enabled) << ended.Describe();
  // Kept for a look at what the player sees.
  ASSERT_TRUE(Screenshot("failed").Ok());
  std::printf("[ shot     ] %s\n", KeepScreenshot("failed").c_str());

  const AccessibleItem close = ended.Find("button", "Close");
  desktop_->Xdotool("mousemove " + std::to_string(close.x + close.width / 2) + " " +
                    std::to_string(close.y + close.height / 2) + " click 1");
  desktop_->ParkPointer();
  EXPECT_EQ(WaitExit(std::chrono::seconds(30)), std::optional<int>(0));
}

}  // namespace
}  // namespace ui_window_test

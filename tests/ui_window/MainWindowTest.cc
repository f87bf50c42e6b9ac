// The main window of the built Launcher.exe on a real X server, during and after a real patch
// session against nginx: the state of each button (as assistive software reads it), where
// everything sits, what the screen shows of each button's four frames and of the skin's
// see-through parts, the file check and the close button.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/ui_window/FrameCheck.h"
#include "tests/ui_window/WindowFixture.h"
#include "ui/MainWindowLayout.h"

namespace ui_window_test {
namespace {

namespace fs = std::filesystem;
namespace layout = ui::layout;
using Snapshot = AccessibleSnapshot;

// Slow enough that the window comes up and is read while the first session still fetches.
constexpr uint64_t kSlowBytesPerSecond = 24 * 1024;
// Extra files beside the publisher fixture's game: a few dozen in all.
constexpr int kExtraFiles = 24;
constexpr size_t kExtraFileSize = 12 * 1024;

struct Expected {
  const char* name;
  bool enabled;
};

// One row of the button state table; the failing button is named.
void ExpectButtons(const Snapshot& snapshot, const char* row,
                   std::initializer_list<Expected> rows) {
  for (const Expected& want : rows) {
    const AccessibleItem item = snapshot.Find("button", want.name);
    EXPECT_FALSE(item.role.empty()) << row << ": no button " << want.name;
    EXPECT_EQ(item.enabled, want.enabled) << row << ": " << want.name << "\n"
                                          << snapshot.Describe();
  }
}

// The file bar is left as the last download's progress callback left it (it may restart at 0
// for a small file), so only the overall bar tells the end.
bool Completed(const Snapshot& snapshot) {
  return snapshot.Find("button", "Play").enabled &&
         snapshot.Find("progress", "Overall progress").value > 0.999;
}

class MainWindowTest : public WindowFixture {
 protected:
  void Click(int x, int y) {
    desktop_->Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    desktop_->ParkPointer();
  }
  void ClickButton(const ButtonPlace& button, int width, int height) {
    Click(button.x + width / 2, button.y + height / 2);
  }
  // Screenshots until `button` shows `frame` or the wait ends; the last difference.
  std::string WaitFrame(const ButtonPlace& button, int frame, const std::string& shotName) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::string difference;
    do {
      const Picture shot = Screenshot(shotName);
      difference = FrameDifference(shot, button, frame);
      if (difference.empty()) break;
      for (int other = 0; other < 4; ++other) {
        if (other != frame && FrameDifference(shot, button, other).empty()) {
          difference += " (it shows frame " + std::to_string(other) + ")";
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return difference;
  }
};

TEST_F(MainWindowTest, SessionRowsLayoutShapeFramesFileCheckAndClose) {
  AddExtraFiles(kExtraFiles, kExtraFileSize);
  PrepareGame(kSlowBytesPerSecond);
  StartLauncher();

  // During the session: only settings and close respond.
  const Snapshot during = WaitAccessible(WindowUp);
  ASSERT_TRUE(WindowUp(during)) << during.Describe()
                                << patch_publish::ReadFile(install() / "launcher.out");
  ASSERT_FALSE(Completed(during)) << "the session ended before the window was read";
  ExpectButtons(during, "during the session",
                {{"Play", false},
                 {"File check", false},
                 {"Community", false},
                 {"Settings", true},
                 {"Close", true}});
  // Clicks on the disabled buttons do nothing: no login window, no second session.
  for (const char* name : {"Play", "File check", "Community"}) {
    for (const ButtonPlace& button : kButtons) {
      if (std::string(button.name) != name) continue;
      const AccessibleItem item = during.Find("button", name);
      ClickButton(button, item.width, item.height);
    }
  }
  for (const ButtonPlace& button : kButtons) {
    const std::string name = button.name;
    const bool disabled = name == "Play" || name == "File check" || name == "Community";
    EXPECT_EQ(WaitFrame(button, disabled ? 3 : 0, "during"), "") << name;
  }
  ASSERT_EQ(Report().find("Patch OK"), std::string::npos)
      << "the session ended before the disabled buttons were checked";

  const Snapshot done = WaitAccessible(Completed);
  ASSERT_TRUE(Completed(done)) << done.Describe() << Report();
  ExpectButtons(done, "after completion",
                {{"Play", true},
                 {"File check", true},
                 {"Community", true},
                 {"Settings", true},
                 {"Close", true}});
  EXPECT_EQ(Report().find("Create Web"), std::string::npos) << Report();
  EXPECT_EQ(SessionsStarted(), 1u) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));

  // Where everything sits (the window is at the screen's top-left corner).
  struct Place {
    const char* role;
    const char* name;
    int x, y, width, height;
  };
  const Place places[] = {
      {"button", "Close", layout::kClose.x, layout::kClose.y, 26, 27},
      {"button", "Settings", layout::kOption.x, layout::kOption.y, 100, 96},
      {"button", "Play", layout::kStart.x, layout::kStart.y, 235, 160},
      {"button", "File check", layout::kCheck.x, layout::kCheck.y, 100, 91},
      {"button", "Community", layout::kSocial.x, layout::kSocial.y, 100, 92},
      {"progress", "File progress", layout::kFileBar.x, layout::kFileBar.y, layout::kBarWidth,
       layout::kBarHeight},
      {"progress", "Overall progress", layout::kTotalBar.x, layout::kTotalBar.y, layout::kBarWidth,
       layout::kBarHeight},
  };
  for (const Place& place : places) {
    const AccessibleItem item = done.Find(place.role, place.name);
    EXPECT_EQ((std::vector<int>{item.x, item.y, item.width, item.height}),
              (std::vector<int>{place.x, place.y, place.width, place.height}))
        << place.name;
  }
  bool statusFound = false;
  for (const AccessibleItem& item : done.items()) {
    if (item.role != "status") continue;
    statusFound = true;
    EXPECT_EQ(item.x, layout::kStatusTextLeft);
    EXPECT_EQ(item.y, layout::kStatusTop);
  }
  EXPECT_TRUE(statusFound) << done.Describe();

  // The shape: key pixels show the root window, no green fringe anywhere in the window area.
  const Picture shot = Screenshot("completed");
  ASSERT_TRUE(shot.Ok());
  size_t checked = 0;
  const std::vector<std::string> opaque = KeyNotSeeThrough(shot, kRootColour, &checked, 5);
  EXPECT_GT(checked, 1000u);
  EXPECT_TRUE(opaque.empty()) << opaque.size() << " key pixels not see-through, e.g. "
                              << opaque.front();
  for (const auto& [x, y] : {std::pair{0, 0},
                             {layout::kWindowWidth - 1, 0},
                             {0, layout::kWindowHeight - 1},
                             {layout::kWindowWidth - 1, layout::kWindowHeight - 1}}) {
    EXPECT_EQ(shot.Rgb(x, y), kRootColour) << "corner " << x << "," << y;
  }
  const std::vector<std::string> fringe =
      GreenFringe(shot, layout::kWindowWidth, layout::kWindowHeight, 5);
  EXPECT_TRUE(fringe.empty()) << "green fringe, e.g. " << fringe.front();

  // Each button's frames: normal, hover (pointer over it), pressed (held down, released
  // elsewhere so nothing is clicked).
  for (const ButtonPlace& button : kButtons) {
    const AccessibleItem item = done.Find("button", button.name);
    const std::string centre = std::to_string(button.x + item.width / 2) + " " +
                               std::to_string(button.y + item.height / 2);
    EXPECT_EQ(FrameDifference(shot, button, 0), "") << button.name << " normal";
    desktop_->Xdotool("mousemove " + centre);
    EXPECT_EQ(WaitFrame(button, 1, "hover"), "") << button.name << " hover";
    desktop_->Xdotool("mousedown 1");
    EXPECT_EQ(WaitFrame(button, 2, "pressed"), "") << button.name << " pressed";
    desktop_->ParkPointer();
    desktop_->Xdotool("mouseup 1");
    EXPECT_EQ(WaitFrame(button, 0, "released"), "") << button.name << " after release";
  }
  ASSERT_TRUE(WaitExit(std::chrono::milliseconds(0)) == std::nullopt) << "a press ended it";

  // File check after completion: the old list goes and a full check runs, which writes it anew.
  patch_publish::WriteFile(install() / "GameDataFileList_old.txt", "stale");
  ClickButton(kButtons[3], 100, 91);
  const Snapshot again = WaitAccessible(
      [this](const Snapshot& snapshot) { return SessionsStarted() == 2 && Completed(snapshot); });
  EXPECT_EQ(SessionsStarted(), 2u) << Report();
  ASSERT_TRUE(Completed(again)) << again.Describe();
  EXPECT_EQ(patch_publish::ReadFile(install() / "GameDataFileList_old.txt"),
            patch_publish::ReadFile(install() / "GameDataFileList.txt"));

  // Close: the process ends with 0 at once, its session stopped.
  ClickButton(kButtons[0], 26, 27);
  EXPECT_EQ(WaitExit(std::chrono::seconds(10)), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(install() / "new_gamedata"));
}

}  // namespace
}  // namespace ui_window_test

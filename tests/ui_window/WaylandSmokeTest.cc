// The window under Wayland: weston's X11 backend runs inside the test's Xvfb, the launcher is a
// Wayland client of it, and a click through Xvfb on the close button ends it with 0. Where the
// compositor places the window is its own choice: the close button is found on the screen. The
// pointer enters weston's output only after weston has drawn (see Weston.h), and the click
// waits for the button's hover frame, which shows that the pointer is over it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/ui_window/FrameCheck.h"
#include "tests/ui_window/Weston.h"
#include "tests/ui_window/WindowFixture.h"

namespace ui_window_test {
namespace {

// The screen position of the top-left corner of `button`'s normal frame, searched for on
// `shot` by its opaque non-key pixels; a twentieth of them may differ (the news page covers a
// corner of the close button).
std::optional<std::pair<int, int>> Locate(const Picture& shot, const ButtonPlace& button) {
  const Picture strip = Picture::Embedded(button.picture);
  struct Ink {
    int x, y;
    uint32_t rgb;
  };
  std::vector<Ink> inks;
  for (int y = 0; y < strip.Height(); ++y) {
    for (int x = 0; x < strip.Width() / 4; ++x) {
      if (strip.Alpha(x, y) == 0xFF && strip.Rgb(x, y) != 0x00FF00) {
        inks.push_back({x, y, strip.Rgb(x, y)});
      }
    }
  }
  if (inks.empty()) return std::nullopt;
  for (int y = 0; y + strip.Height() <= shot.Height(); ++y) {
    for (int x = 0; x + strip.Width() / 4 <= shot.Width(); ++x) {
      const size_t allowed = inks.size() / 20;
      size_t differing = 0;
      for (const Ink& ink : inks) {
        if (shot.Rgb(x + ink.x, y + ink.y) != ink.rgb && ++differing > allowed) break;
      }
      if (differing <= allowed) return std::pair{x, y};
    }
  }
  return std::nullopt;
}

// xdotool arguments that bring the pointer into weston's output at its top-left corner and
// from there to x,y in short steps. weston follows X motions inside its output as relative
// moves, clamped to the output: starting where both pointers agree, every step keeps them so.
std::string WalkFromOutputCorner(int x, int y) {
  constexpr int kSteps = 16;
  std::string arguments = "mousemove 0 0";
  for (int step = 1; step <= kSteps; ++step) {
    arguments +=
        " mousemove " + std::to_string(x * step / kSteps) + " " + std::to_string(y * step / kSteps);
  }
  return arguments;
}

class WaylandSmokeTest : public WindowFixture {};

TEST_F(WaylandSmokeTest, CloseButtonEndsTheLauncherWithZero) {
  desktop_->ParkPointer();  // outside weston's output, before weston starts
  Weston weston(temp_.path() / "runtime");
  if (!weston.Up()) GTEST_SKIP() << "weston cannot start here:\n" << weston.Log();
  ASSERT_TRUE(weston.WaitPanel(ScreenshotPath("wayland-panel"), kWindowWait))
      << "weston never drew its panel; screenshot " << KeepScreenshot("wayland-panel") << "\n"
      << weston.Log();
  PrepareGame();
  StartLauncher({}, {"GDK_BACKEND=wayland", std::string("WAYLAND_DISPLAY=") + Weston::kSocket});

  const ButtonPlace& close = kButtons[0];
  std::optional<std::pair<int, int>> at;
  const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
  while (!at && std::chrono::steady_clock::now() < deadline &&
         WaitExit(std::chrono::milliseconds(0)) == std::nullopt) {
    at = Locate(Screenshot("wayland"), close);
    if (!at) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(at.has_value()) << "the close button never showed; screenshot "
                              << KeepScreenshot("wayland") << "\n"
                              << Report();
  const ui::layout::Place pointer{at->first + 13, at->second + 13};
  const ScreenView view{{at->first - close.x, at->second - close.y}, pointer};

  desktop_->Xdotool(WalkFromOutputCorner(pointer.x, pointer.y));
  std::string hover;
  const auto hoverDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const Picture shot = Screenshot("wayland-hover");
    hover = FrameDifference(shot, close, 1, view);
    if (hover.empty()) break;
    if (std::chrono::steady_clock::now() >= hoverDeadline) {
      for (int other : {0, 2, 3}) {
        if (FrameDifference(shot, close, other, view).empty()) {
          hover += " (it shows frame " + std::to_string(other) + ")";
        }
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(hover, "") << "the pointer never showed the close button's hover frame; screenshot "
                       << KeepScreenshot("wayland-hover") << "\n"
                       << weston.Log();

  desktop_->Xdotool("click 1");
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), std::optional<int>(0)) << weston.Log();
}

}  // namespace
}  // namespace ui_window_test

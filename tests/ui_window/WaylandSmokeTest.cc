// The window under Wayland: weston's X11 backend runs inside the test's Xvfb, the launcher is a
// Wayland client of it, and a click through Xvfb on the close button ends it with 0. Where the
// compositor places the window is its own choice: the close button is found on the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui_window/FrameCheck.h"
#include "tests/ui_window/WindowFixture.h"

extern char** environ;

namespace ui_window_test {
namespace {

namespace fs = std::filesystem;

constexpr char kSocket[] = "launcher-test-wayland";

// weston on the desktop's X display, for the life of the object.
class Weston {
 public:
  explicit Weston(const fs::path& runtime) : runtime_(runtime) {
    fs::create_directories(runtime_);
    chmod(runtime_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    std::vector<std::string> args = {"weston",
                                     "--backend=x11-backend.so",
                                     std::string("--socket=") + kSocket,
                                     "--width=1280",
                                     "--height=800",
                                     "--idle-time=0",
                                     "--log=" + (runtime_ / "weston.log").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "weston", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // Up once its socket is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && !fs::exists(runtime_ / kSocket)) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Weston() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    unsetenv("XDG_RUNTIME_DIR");
  }
  bool Up() const { return pid_ > 0 && fs::exists(runtime_ / kSocket); }
  std::string Log() const { return patch_publish::ReadFile(runtime_ / "weston.log"); }

 private:
  fs::path runtime_;
  pid_t pid_ = 0;
};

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

class WaylandSmokeTest : public WindowFixture {};

TEST_F(WaylandSmokeTest, CloseButtonEndsTheLauncherWithZero) {
  Weston weston(temp_.path() / "runtime");
  if (!weston.Up()) GTEST_SKIP() << "weston cannot start here:\n" << weston.Log();
  PrepareGame();
  StartLauncher({}, {"GDK_BACKEND=wayland", std::string("WAYLAND_DISPLAY=") + kSocket});

  desktop_->ParkPointer();
  const ButtonPlace& close = kButtons[0];
  std::optional<std::pair<int, int>> at;
  const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
  while (!at && std::chrono::steady_clock::now() < deadline &&
         WaitExit(std::chrono::milliseconds(0)) == std::nullopt) {
    at = Locate(Screenshot("wayland"), close);
    if (!at) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(at.has_value()) << "the close button never showed\n" << Report();
  desktop_->Xdotool("mousemove " + std::to_string(at->first + 13) + " " +
                    std::to_string(at->second + 13) + " click 1");
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), std::optional<int>(0)) << weston.Log();
}

}  // namespace
}  // namespace ui_window_test

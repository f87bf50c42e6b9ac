#include "tests/ui_window/Weston.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "tests/patch_publish/PublishFixture.h"
#include "tests/ui_window/Screenshot.h"

extern char** environ;

namespace ui_window_test {

namespace fs = std::filesystem;

namespace {

// weston's panel is a dark strip of 32 pixels along the output's top; its middle row, away
// from the launcher icon at the left and the clock at the right, is dark once it is drawn.
// Before, the window shows the root colour, then a start-up fade from red.
bool PanelShows(const Picture& shot) {
  constexpr int kRow = 16, kLeft = 64, kRight = Weston::kOutputWidth - 240;
  constexpr uint32_t kDarkest = 0x60;
  if (!shot.Ok()) return false;
  for (int x = kLeft; x < kRight; ++x) {
    const uint32_t rgb = shot.Rgb(x, kRow);
    if ((rgb >> 16) >= kDarkest || ((rgb >> 8) & 0xFF) >= kDarkest || (rgb & 0xFF) >= kDarkest) {
      return false;
    }
  }
  return true;
}

}  // namespace

Weston::Weston(const fs::path& runtime) : runtime_(runtime) {
  fs::create_directories(runtime_);
  chmod(runtime_.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  std::vector<std::string> args = {"weston",
                                   "--backend=x11-backend.so",
                                   std::string("--socket=") + kSocket,
                                   "--width=" + std::to_string(kOutputWidth),
                                   "--height=" + std::to_string(kOutputHeight),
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

Weston::~Weston() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  unsetenv("XDG_RUNTIME_DIR");
}

bool Weston::Up() const {
  return pid_ > 0 && fs::exists(runtime_ / kSocket);
}

std::string Weston::Log() const {
  return patch_publish::ReadFile(runtime_ / "weston.log");
}

bool Weston::WaitPanel(const std::string& shotPath, std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (PanelShows(Picture::Screenshot(shotPath))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace ui_window_test

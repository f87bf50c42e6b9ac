// weston with its X11 backend on the test's X display, for the life of the object, serving
// Wayland clients on the socket kSocket in a private XDG_RUNTIME_DIR (`runtime`, made 0700; the
// variable is set while the object lives, so clients the test starts inherit it). Up() is false
// when weston could not start; Log() then says why.
//
// Its output is a window of kOutputWidth x kOutputHeight at the screen's top-left, smaller than
// the screen, so the parked pointer (Desktop::ParkPointer) lies outside it. weston 10 turns the
// pointer's entry into its output into a position only once its first repaint has set up the
// output; an entry before that (the pointer parked inside at start-up, an idle machine) leaves
// its pointer at the corner and every later X motion relative to there. So: park the pointer
// first, wait for WaitPanel, then move in. Destruction stops weston. Single-threaded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/ui_window/Desktop.h"

namespace ui_window_test {

class Weston {
 public:
  static constexpr char kSocket[] = "launcher-test-wayland";
  static constexpr int kOutputWidth = 1200;
  static constexpr int kOutputHeight = 760;
  static_assert(kParkedPointerX >= kOutputWidth || kParkedPointerY >= kOutputHeight,
                "the parked pointer must lie outside weston's output");

  explicit Weston(const std::filesystem::path& runtime);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool Up() const;
  std::string Log() const;
  // Screenshots into `shotPath` until weston's panel shows along the output's top, true then;
  // false when `wait` passed first (the last screenshot stays at `shotPath`).
  bool WaitPanel(const std::string& shotPath, std::chrono::milliseconds wait) const;

 private:
  std::filesystem::path runtime_;
  pid_t pid_ = 0;
};

}  // namespace ui_window_test

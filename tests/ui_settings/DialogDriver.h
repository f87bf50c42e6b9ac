// Drives the settings harness (SettingsHarness.cc) for the dialog tests: a private Xvfb
// (-noreset) and session bus, the harness started in a game folder, its controls read through
// AT-SPI (dialog_probe.py, /usr/bin/python3), pointer clicks and keys through xdotool, close
// requests as a window manager sends them, screenshots with `import -window root`.
//
// Waits poll the harness's controls until they hold or kWaitSeconds pass, and report which.
// Environment changes (DISPLAY, DBUS_SESSION_BUS_ADDRESS) last while the object lives. One at a
// time per process; single-threaded.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/SessionBus.h"
#include "tests/support/XvfbProcess.h"

namespace ui_settings_test {

// Where the harness puts its main window.
inline constexpr int kMainLeft = 100, kMainTop = 60, kMainWidth = 1000, kMainHeight = 640;
inline constexpr int kWaitSeconds = 15;

struct Control {
  std::string role;   // "window", "button", "check", "radio", "list", "slider"
  std::string name;   // its text (a list: the entry shown)
  std::string label;  // the label naming a list or slider
  int x = 0, y = 0, width = 0, height = 0;
  bool enabled = false;
  bool checked = false;
  std::string value;  // a slider's position, a list's entry
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class DialogDriver {
 public:
  // Starts the desktop and the harness in `gameFolder`; `environment` entries ("NAME=value")
  // are added to the harness's own.
  explicit DialogDriver(const std::string& gameFolder,
                        const std::vector<std::string>& environment = {});
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Empty when the desktop and the harness's main window are up, else why not.
  const std::string& Why() const { return why_; }

  std::vector<Control> Controls() const;
  // The first control of `role` named `name` (lists and sliders: labelled `name`); empty role
  // when there is none.
  Control Find(const std::string& role, const std::string& name) const;
  // Polls until `holds` is true of the controls; false when time ran out.
  bool WaitFor(const std::function<bool(const std::vector<Control>&)>& holds) const;
  bool WaitForControl(const std::string& role, const std::string& name) const;
  bool WaitForGone(const std::string& role, const std::string& name) const;

  // A pointer click at the middle of the control; false when it is not found.
  bool Click(const std::string& role, const std::string& name) const;
  bool Select(const std::string& listLabel, int entry) const;
  bool SetSlider(const std::string& sliderLabel, int position) const;
  // Focuses the window titled `title` and presses `key` (xdotool key name).
  bool Key(const std::string& title, const std::string& key) const;
  // The close request a window manager sends for its close box (WM_DELETE_WINDOW).
  bool RequestClose(const std::string& title) const;
  // The X window titled `title`; all zero when there is none.
  Geometry WindowGeometry(const std::string& title) const;
  bool WindowShown(const std::string& title) const;
  bool Screenshot(const std::string& path) const;
  // The harness's process, for the signals it answers (SettingsHarness.cc).
  pid_t HarnessPid() const { return harness_; }

 private:
  testing_support::XvfbProcess xvfb_;
  // Started once DISPLAY points at xvfb_ (see SessionBus.h).
  std::optional<testing_support::SessionBus> bus_;
  pid_t harness_ = 0;
  std::string why_;
};

}  // namespace ui_settings_test

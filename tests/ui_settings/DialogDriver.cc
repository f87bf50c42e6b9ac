/*
 * Brings up a private desktop with the settings harness on it and turns calls into actions on that
 * harness. The constructor works in a fixed order, display, then bus, then harness, because each
 * inherits the environment the step before has set; the first failure leaves its reason in why_
 * and skips the rest. Reading controls runs the probe script anew each time and parses its rows,
 * and the waits repeat that reading. Buttons are clicked at screen positions taken from such a
 * reading, while lists and sliders are set by the probe itself.
 */
#include "tests/ui_settings/DialogDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/ShellCommand.h"

extern char** environ;

namespace ui_settings_test {
namespace {

using testing_support::Quote;
using testing_support::RunShellCommand;

// Looks the program up in PATH and returns its process id, or 0 on failure, which is never a
// child's id. The environment is copied at the time of the call, so variables set earlier in this
// process, such as DISPLAY, reach the child.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnvironment) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
  return error == 0 ? pid : 0;
}

void Stop(pid_t pid) {
  // The guard matters because kill treats 0 and negative ids as groups of processes: 0 would
  // signal the test's own group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  // Waiting collects the exit status, so no zombie remains, and ensures that the process has ended
  // before the caller goes on.
  waitpid(pid, &status, 0);
}

}  // namespace

DialogDriver::DialogDriver(const std::string& gameFolder,
                           const std::vector<std::string>& environment) {
  if (xvfb_.display().empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  // Set in this process, not just for the harness: the bus, the probe, xdotool and XOpenDisplay
  // all find the private server through it.
  setenv("DISPLAY", xvfb_.display().c_str(), 1);
  bus_.emplace();
  if (!bus_->Ok()) {
    why_ = "dbus-daemon did not start";
    return;
  }
  // GTK loads its accessibility bridge unless told not to.
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  harness_ = Spawn({SETTINGS_HARNESS, gameFolder}, environment);
  if (harness_ <= 0) {
    why_ = "the harness did not start";
    return;
  }
  // Besides the window, this proves that the probe can read the harness. If it times out the
  // harness stays in harness_, and the destructor still stops it.
  if (!WaitForControl("button", "Settings")) why_ = "the harness's window did not appear";
}

// The harness is stopped in the body, while its display and bus still exist; the members go
// afterwards in reverse order, the bus before the X server.
DialogDriver::~DialogDriver() {
  Stop(harness_);
  unsetenv("DISPLAY");
}

// Each row holds tab-separated fields in the order read below. A probe that fails prints nothing
// and gives an empty list, so a wait simply tries again.
std::vector<Control> DialogDriver::Controls() const {
  std::vector<Control> controls;
  std::istringstream lines(RunShellCommand(std::string("/usr/bin/python3 ") + DIALOG_PROBE + " " +
                                           std::to_string(harness_) + " list 2>/dev/null")
                               .output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // Nine fields are required and the tenth, the value, is optional: getline yields no field
    // after a final tab, so a row with an empty value has just nine.
    if (fields.size() < 9) continue;
    Control control;
    control.role = fields[0];
    control.name = fields[1];
    control.label = fields[2];
    control.x = std::stoi(fields[3]);
    control.y = std::stoi(fields[4]);
    control.width = std::stoi(fields[5]);
    control.height = std::stoi(fields[6]);
    control.enabled = fields[7] == "1";
    control.checked = fields[8] == "1";
    if (fields.size() > 9) control.value = fields[9];
    controls.push_back(control);
  }
  return controls;
}

Control DialogDriver::Find(const std::string& role, const std::string& name) const {
  for (const Control& control : Controls()) {
    // A list's name is the entry it shows, which changes with the selection, so lists and sliders
    // are matched by their label instead.
    const bool byLabel = control.role == "list" || control.role == "slider";
    if (control.role == role && (byLabel ? control.label : control.name) == name) return control;
  }
  return {};
}

// The controls are tested before the clock, so the condition is tried at least once and a slow
// last reading still counts.
bool DialogDriver::WaitFor(const std::function<bool(const std::vector<Control>&)>& holds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (true) {
    if (holds(Controls())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Compares the name for every role, unlike Find: a list would match by the entry it shows, not by
// its label.
bool DialogDriver::WaitForControl(const std::string& role, const std::string& name) const {
  return WaitFor([&](const std::vector<Control>& controls) {
    for (const Control& control : controls) {
      if (control.role == role && control.name == name) return true;
    }
    return false;
  });
}

bool DialogDriver::WaitForGone(const std::string& role, const std::string& name) const {
  return WaitFor([&](const std::vector<Control>& controls) {
    for (const Control& control : controls) {
      if (control.role == role && control.name == name) return false;
    }
    return true;
  });
}

bool DialogDriver::Click(const std::string& role, const std::string& name) const {
  const Control control = Find(role, name);
  if (control.role.empty()) return false;
  // The middle uses whole-number halves: x 100 and width 51 give 125. Success means only that
  // xdotool ran; callers wait for the effect themselves.
  return RunShellCommand("xdotool mousemove " + std::to_string(control.x + control.width / 2) +
                         " " + std::to_string(control.y + control.height / 2) + " click 1")
             .exitCode == 0;
}

// Entries count from 0. The label is quoted because it passes through a shell and may contain
// spaces, as in "Draw Distance".
bool DialogDriver::Select(const std::string& listLabel, int entry) const {
  return RunShellCommand(std::string("/usr/bin/python3 ") + DIALOG_PROBE + " " +
                         std::to_string(harness_) + " select " + Quote(listLabel) + " " +
                         std::to_string(entry) + " 2>/dev/null")
             .exitCode == 0;
}

bool DialogDriver::SetSlider(const std::string& sliderLabel, int position) const {
  return RunShellCommand(std::string("/usr/bin/python3 ") + DIALOG_PROBE + " " +
                         std::to_string(harness_) + " set " + Quote(sliderLabel) + " " +
                         std::to_string(position) + " 2>/dev/null")
             .exitCode == 0;
}

// Focuses the shown window and types through XTEST, as a keyboard would. Sending the key
// to a searched window id failed now and then with BadWindow under a loaded machine.
bool DialogDriver::Key(const std::string& title, const std::string& key) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    // Only focusing is retried, for up to five seconds; the key is sent once, so a retry cannot
    // press it twice. The anchors make the title match as a whole, and it is read as a regular
    // expression.
    if (RunShellCommand("xdotool search --onlyvisible --limit 1 --name " +
                        Quote("^" + title + "$") + " windowfocus --sync 2>/dev/null")
            .exitCode == 0) {
      return RunShellCommand("xdotool key " + Quote(key)).exitCode == 0;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool DialogDriver::RequestClose(const std::string& title) const {
  const std::string id =
      RunShellCommand("xdotool search --name " + Quote("^" + title + "$")).output;
  if (id.empty()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The search may print several ids, one per line; stoul stops at the first line's end and so
  // takes the first window.
  event.xclient.window = static_cast<Window>(std::stoul(id));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the message goes to the client that created the window. XCloseDisplay then
  // flushes it, and the result says that it was sent, not that the window closed.
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return sent != 0;
}

Geometry DialogDriver::WindowGeometry(const std::string& title) const {
  Geometry geometry;
  const std::string text = RunShellCommand("xdotool search --name " + Quote("^" + title + "$") +
                                           " getwindowgeometry --shell 2>/dev/null")
                               .output;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    // Takes NAME=value lines: for "WIDTH=650" the number starts one past the equals sign. Without
    // a window there are no lines and the zeros stay.
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (name == "X") geometry.x = value;
    if (name == "Y") geometry.y = value;
    if (name == "WIDTH") geometry.width = value;
    if (name == "HEIGHT") geometry.height = value;
  }
  return geometry;
}

// Relies on xdotool's exit code, which is non-zero without a match. Hidden windows do not count
// here, though WindowGeometry can find them.
bool DialogDriver::WindowShown(const std::string& title) const {
  return RunShellCommand("xdotool search --onlyvisible --name " + Quote("^" + title + "$") +
                         " >/dev/null")
             .exitCode == 0;
}

// Captures the whole screen, so anything overlapping a dialog is in the picture; the path's
// extension selects the image format.
bool DialogDriver::Screenshot(const std::string& path) const {
  return RunShellCommand("import -window root " + Quote(path)).exitCode == 0;
}

}  // namespace ui_settings_test

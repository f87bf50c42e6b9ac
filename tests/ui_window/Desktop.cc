#include "tests/ui_window/Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace ui_window_test {

Shell RunShell(const std::string& command) {
  Shell run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe))
    run.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Desktop::Desktop() {
  if (xvfb_.display().empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  setenv("DISPLAY", xvfb_.display().c_str(), 1);
  if (RunShell("xsetroot -solid '#ff00ff'").exitCode != 0) {
    why_ = "xsetroot failed";
    return;
  }
  // The bus prints its address on the pipe once it listens.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why_ = "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--print-address=1"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int error = posix_spawnp(&bus_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string address;
  if (error == 0) {
    pollfd entry{fds[0], POLLIN, 0};
    while (poll(&entry, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      address.push_back(c);
    }
  } else {
    bus_ = 0;
  }
  close(fds[0]);
  if (address.empty()) {
    why_ = "dbus-daemon did not start";
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // GTK loads its accessibility bridge unless told not to.
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  // The accessibility bus and registry up before any launcher starts, so each launcher finds
  // them at once instead of racing a probe to start them.
  RunShell(std::string("/usr/bin/python3 ") + UI_WINDOW_PROBE + " 0");
}

Desktop::~Desktop() {
  if (bus_ > 0) {
    kill(bus_, SIGTERM);
    int status;
    waitpid(bus_, &status, 0);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool Desktop::Xdotool(const std::string& arguments) const {
  return RunShell("xdotool " + arguments).exitCode == 0;
}

void Desktop::ParkPointer() const {
  Xdotool("mousemove " + std::to_string(kParkedPointerX) + " " + std::to_string(kParkedPointerY));
}

}  // namespace ui_window_test

// Runs a command line through /bin/sh, as a person would type it, and collects what it printed:
// desktop tools (xdotool, import, curl), probes and helper programs the tests start and read.
// Blocks until the command ends. Safe to call from several threads at once (popen is).
#pragma once

#include <string>

namespace testing_support {

struct ShellRun {
  // The command's exit status; -1 when it could not be started or ended by a signal.
  int exitCode = -1;
  // Its standard output. Standard error goes where the test's goes unless the command line
  // redirects it ("2>&1").
  std::string output;
};

// `command` is already quoted for the shell.
ShellRun RunShellCommand(const std::string& command);

// `text` in single quotes for the shell, whatever it holds.
std::string Quote(const std::string& text);

}  // namespace testing_support

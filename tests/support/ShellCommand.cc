/*
 * Runs a command through popen, collecting its output until the pipe closes and only then reaping
 * it, and quotes arguments for such command lines.
 */
#include "tests/support/ShellCommand.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testing_support {

ShellRun RunShellCommand(const std::string& command) {
  ShellRun run;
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
  // No escape works inside single quotes, so each one closes, adds \' and reopens: it's becomes
  // 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace testing_support

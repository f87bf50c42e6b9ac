/*
 * Joins the build folder, tool and arguments into one shell command and reads its output to the
 * end before collecting the exit status.
 */
#include "tests/support/RunTool.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

ToolRun RunBuiltTool(const std::string& tool, const std::string& arguments) {
  const char* build = std::getenv("LAUNCHER_BUILD_DIR");
  const std::string command =
      std::string(build ? build : ".") + "/" + tool + " " + arguments + " 2>&1";
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe))
    run.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  // WEXITSTATUS has meaning only after a normal exit; a command ended by a signal yields -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace testing_support

/*
 * Joins the build folder, the tool's path and its arguments into one shell command.
 */
#include "tests/support/RunTool.h"

#include <cstdlib>

namespace testing_support {

ToolRun RunBuiltTool(const std::string& tool, const std::string& arguments) {
  const char* build = std::getenv("LAUNCHER_BUILD_DIR");
  // Without the variable, the tool is looked for below the current folder.
  return RunShellCommand(std::string(build ? build : ".") + "/" + tool + " " + arguments + " 2>&1");
}

}  // namespace testing_support

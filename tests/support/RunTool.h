// Runs one of the project's built command-line tools as an operator would, through the shell,
// and collects what it printed. The build folder comes from LAUNCHER_BUILD_DIR, which the test
// registration sets.
#pragma once

#include <string>

#include "tests/support/ShellCommand.h"

namespace testing_support {

// Here `output` holds standard output and error together.
using ToolRun = ShellRun;

// `tool` is the path below the build folder ("tools/packtool/packtool"); `arguments` are
// already quoted for the shell. An exit code of -1 means the tool could not be run or did not
// exit normally.
ToolRun RunBuiltTool(const std::string& tool, const std::string& arguments);

}  // namespace testing_support

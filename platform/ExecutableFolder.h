// The folder that holds the running executable, as an absolute path without a trailing
// slash (symbolic links resolved, from /proc/self/exe). Empty when the kernel does not tell.
// Thread-safe; no state.
#pragma once

#include <string>

namespace platform {

std::string ExecutableFolder();

}  // namespace platform

// The process's working folder, where game paths are resolved (GamePath.h).
//
// Plain functions over getcwd and chdir. The working folder is one per process: change it from
// the start-up thread before other threads resolve paths.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The working folder as an absolute path; empty when it cannot be told (it was removed, or
// its name is longer than PATH_MAX).
std::string CurrentFolder();

// Makes `folder` the working folder: 0 or errno (the working folder stays on failure).
[[nodiscard]] int ChangeFolder(std::string_view folder);

}  // namespace platform

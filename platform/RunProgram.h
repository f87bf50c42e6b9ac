// Runs a helper program to its end: the desktop tools the URL protocol registration calls.
//
// RunProgram() starts argv[0] (looked up in PATH when it has no "/") with the given
// arguments, no shell, standard input and output on /dev/null (standard error too), and
// waits for it. Returns its exit status, 128 + the signal that ended it, or -1 when it could
// not be started (then `startError`, when given, holds the errno value, ENOENT for a
// program that is not installed). Blocks the calling thread; thread-safe otherwise.
#pragma once

#include <string>
#include <vector>

namespace platform {

int RunProgram(const std::vector<std::string>& argv, int* startError = nullptr);

}  // namespace platform

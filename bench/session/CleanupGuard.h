// Runs the benchmark in a child process and deletes its work folder once that child has ended,
// however it ended: success, a failed step, a crash or a signal. SIGINT, SIGTERM and SIGHUP
// sent to the guarding process are passed on to the child.
//
// `afterChild`, when given, runs in the guarding process once the child has ended, before the
// folder goes (for what lives outside it, such as network namespaces).
// RunGuarded() returns the child's exit code, or 128 + the signal number that ended it; 1 when
// it could not fork (the body is then not run). Call from a single-threaded process.
#pragma once

#include <filesystem>
#include <functional>

namespace session_bench {

int RunGuarded(const std::filesystem::path& workFolder, const std::function<int()>& body,
               const std::function<void()>& afterChild = {});

}  // namespace session_bench

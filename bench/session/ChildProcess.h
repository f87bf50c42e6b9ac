// Runs one program as a child process and times it: the launcher, the publisher and the peer
// tools of the session benchmark.
//
// RunChild() starts `argv` (argv[0] a path, no shell) in folder `folder`, with the benchmark's
// environment plus `extraEnv` ("NAME=value", replacing a variable of that name), standard input
// from /dev/null and standard output and error written to `outputPath`. It waits for the child
// and returns its exit code (-1 when it could not be run or did not exit normally), the wall
// time from before the fork to after the wait, and the child's CPU time. Should the benchmark
// die first, the kernel kills the child. Not thread-safe (forks): call from one thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace session_bench {

struct ChildRun {
  int exitCode = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system time of the child
};

// Starts `argv` as RunChild does and returns at once: the child's process id, -1 when it
// could not fork. The caller waits for it.
pid_t StartChild(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                 const std::vector<std::string>& extraEnv, const std::filesystem::path& outputPath);

ChildRun RunChild(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  const std::vector<std::string>& extraEnv,
                  const std::filesystem::path& outputPath);

}  // namespace session_bench

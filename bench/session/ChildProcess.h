// Runs one program as a child process and times it: the launcher, the publisher and the peer
// tools of the session benchmark.
//
// RunChild() starts `argv` (argv[0] a path, no shell) in folder `folder`, with the benchmark's
// environment plus `extraEnv` ("NAME=value", replacing a variable of that name), standard input
// from /dev/null and standard output and error written to `outputPath`. It waits for the child
// and returns its exit code (-1 when it could not be run or did not exit normally), the wall
// time from before the fork to after the wait, the child's CPU time and its peak resident
// memory. Should the benchmark die first, the kernel kills the child. Not thread-safe (forks):
// call from one thread.
//
// The peak comes from wait4's rusage (ru_maxrss). The kernel keeps the largest resident size
// the child ever had, and before its exec the child was a copy of the caller: a reading at or
// below callerRssKiB may be the caller's size, not the program's. RunChild returns freed heap
// to the system before forking to keep that floor low.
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
  long maxRssKiB = 0;     // the child's peak resident memory
  long callerRssKiB = 0;  // the caller's resident memory when it forked
};

// Starts `argv` as RunChild does and returns at once: the child's process id, -1 when it
// could not fork. The caller waits for it.
pid_t StartChild(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                 const std::vector<std::string>& extraEnv, const std::filesystem::path& outputPath);

ChildRun RunChild(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  const std::vector<std::string>& extraEnv,
                  const std::filesystem::path& outputPath);

}  // namespace session_bench

/*
 * Launches a program with fork and execve and measures it with wait4. StartChild prepares the
 * arguments and environment in the parent; the child then redirects its streams, changes folder
 * and executes. RunChild wraps that with a clock and fills a ChildRun from the wait status and
 * resource usage.
 */
#include "bench/session/ChildProcess.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace session_bench {
namespace {

double Seconds(const timeval& time) {
  return time.tv_sec + time.tv_usec / 1e6;
}

// The benchmark's environment with `extra` laid over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = extra;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The '=' stays in the name so that only whole names match: an extra "PATHS=x" does not
    // replace "PATH=/bin".
    const std::string_view name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& laid : extra) replaced = replaced || laid.starts_with(name);
    if (!replaced) env.emplace_back(text);
  }
  return env;
}

// The pointers borrow the strings' buffers, so `texts` must outlive them and stay unmodified; the
// closing null is the end mark execve expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// VmRSS of this process in KiB, 0 when unreadable.
long OwnRssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                 const std::vector<std::string>& extraEnv,
                 const std::filesystem::path& outputPath) {
  // Prepared before fork(): the child only makes async-signal-safe calls before exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment(extraEnv);
  const std::vector<char*> argPointers = Pointers(args);
  const std::vector<char*> envPointers = Pointers(env);
  const std::string folderText = folder.string();
  const std::string outputText = outputPath.string();

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal covers only a parent that dies after prctl; one already gone shows as a
  // changed parent id.
  if (getppid() != parent) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(outputText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Output and error share one open file, hence one write position, so neither overwrites the
  // other. chdir comes after the open: a relative output path is resolved in the caller's folder,
  // a relative argv[0] in `folder`.
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
      chdir(folderText.c_str()) != 0) {
    _exit(127);
  }
  execve(argPointers[0], argPointers.data(), envPointers.data());
  _exit(127);
}

ChildRun RunChild(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  const std::vector<std::string>& extraEnv,
                  const std::filesystem::path& outputPath) {
  ChildRun run;
  malloc_trim(0);
  run.callerRssKiB = OwnRssKiB();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartChild(argv, folder, extraEnv, outputPath);
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  // The usage covers this child and the descendants it waited for, not earlier children of the
  // benchmark.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.maxRssKiB = usage.ru_maxrss;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace session_bench

// A helper program started by a test: its own process (posix_spawn, explicit argv, chosen
// working folder), its standard output (and standard error, when asked) on a pipe the test
// reads lines from. The destructor
// kills it (SIGKILL) if it still runs and reaps it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace startup_test {

class ChildProcess {
 public:
  enum class Errors { kInherited, kWithOutput };

  // Starts `program` with `args` (argv[0] included) in `folder`. pid() is 0 on failure.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& folder, Errors errors = Errors::kInherited);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of its output without the line break; empty after `timeoutMs` or at the end.
  std::string ReadLine(int timeoutMs);
  // All of its remaining output, up to its end or a pause of `timeoutMs`.
  std::string ReadRest(int timeoutMs);
  // Whether it still runs (not ended and not reaped).
  bool Running();
  // Waits for it to end; the wait status, or -1.
  int Wait();

 private:
  pid_t pid_ = 0;
  int output_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::string buffered_;
};

}  // namespace startup_test

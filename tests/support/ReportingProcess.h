// A background program a test starts that reports one line once it is ready (Xvfb its display
// number, dbus-daemon its address): started from PATH with the write end of a pipe as its
// descriptor 3 (pass "3" in `args` where the program takes the descriptor), the line read within
// `wait`. The destructor stops it: SIGTERM, then SIGKILL after 5 s (a busy Xvfb can ignore
// SIGTERM for minutes), so a test never hangs on it. One owner, one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

class ReportingProcess {
 public:
  // `quiet`: standard error goes to /dev/null.
  ReportingProcess(std::vector<std::string> args, std::chrono::milliseconds wait, bool quiet);
  ~ReportingProcess();
  ReportingProcess(const ReportingProcess&) = delete;
  ReportingProcess& operator=(const ReportingProcess&) = delete;

  // The first line reported, without its end; empty when the program did not start or said
  // nothing in time.
  const std::string& line() const { return line_; }

 private:
  pid_t pid_ = 0;
  std::string line_;
};

}  // namespace testing_support

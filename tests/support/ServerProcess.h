// ServerProcess: a server program run as a child for the length of a test suite.
//
// Start() runs the program (argv[0] is a path, no shell) in a new process group, with its
// standard output and error appended to a log file and standard input from /dev/null, then waits
// up to `startTimeout` until 127.0.0.1:`port` accepts connections. It fails (and says why in
// Error(), with the log's tail) when the program cannot be spawned, exits, or never listens.
// Destruction (or Stop()) ends the whole group with SIGTERM, then SIGKILL after two seconds,
// and reaps the child; should the owner die first, the kernel kills the child (it dies with the
// thread that started it). Not thread-safe; one owner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const std::string& logPath, uint16_t port,
             std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
  void Stop();
  bool Running() const { return m_pid > 0; }
  const std::string& Error() const { return m_error; }

 private:
  bool Exited();

  pid_t m_pid = -1;
  std::string m_logPath;
  std::string m_error;
};

// A port on 127.0.0.1 that nothing listened on a moment ago (the kernel's choice).
uint16_t FreeLoopbackPort();

// True when 127.0.0.1:`port` accepts a connection now.
bool PortAccepts(uint16_t port);

// The file's last `bytes` bytes, for error messages.
std::string FileTail(const std::string& path, size_t bytes = 2000);

}  // namespace testing_support

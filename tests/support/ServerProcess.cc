/*
 * Runs a server program as a child in its own process group and treats it as ready once its port
 * accepts a connection. Start() forks, then polls both the port and the child; on failure it keeps
 * the end of the log as the error text. m_pid is the shared state: positive while a child is to be
 * reaped, otherwise nothing is running. Exited() and Stop() both reset it, so a reaped pid is
 * never signalled.
 */
#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/support/FileContents.h"

extern char** environ;

namespace testing_support {
namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning, so the port is not reserved and another process may take it.
// Returns 0 on failure.
uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool PortAccepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool accepted =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

std::string FileTail(const std::string& path, size_t bytes) {
  const std::string text = ReadFile(path);
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

bool ServerProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv, const std::string& logPath,
                          uint16_t port, std::chrono::milliseconds startTimeout) {
  // A second Start() replaces the first server, so its child is not lost.
  Stop();
  m_logPath = logPath;
  m_error.clear();

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The extra entries come before the inherited ones, so a lookup that takes the first match finds
  // them when a name occurs twice.
  std::vector<std::string> envText(extraEnv);
  for (char** entry = environ; *entry != nullptr; ++entry) envText.emplace_back(*entry);
  std::vector<char*> env;
  for (const std::string& entry : envText) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  // Prepared before fork(): the child only makes async-signal-safe calls before exec.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    m_error = "cannot start " + argv[0] + ": " + strerror(errno);
    return false;
  }
  if (pid == 0) {
    // A group of its own lets Stop() signal the server and its helpers together without hitting
    // the test.
    setpgid(0, 0);
    // A test that is killed must not leave its servers behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no death signal would come.
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || log < 0 || dup2(in, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  m_pid = pid;

  const auto deadline = std::chrono::steady_clock::now() + startTimeout;
  while (!PortAccepts(port)) {
    // Exited() runs first and resets m_pid when the child is gone; the message below relies on
    // that to tell " exited" from " did not listen".
    if (Exited() || std::chrono::steady_clock::now() > deadline) {
      m_error = argv[0] + (m_pid > 0 ? " did not listen" : " exited") + " (port " +
                std::to_string(port) + "):\n" + FileTail(m_logPath);
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool ServerProcess::Exited() {
  int status = 0;
  // WNOHANG makes this a poll: waitpid returns 0 while the child runs, and its pid once it has
  // ended and been reaped.
  if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
  return m_pid <= 0;
}

void ServerProcess::Stop() {
  if (m_pid <= 0) return;
  // Kept as a copy because Exited() overwrites m_pid.
  const pid_t group = m_pid;  // the leader's id names its group
  kill(-group, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!Exited()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-group, SIGKILL);
      // SIGKILL cannot be ignored, so this wait without a time limit can be expected to end.
      waitpid(group, nullptr, 0);
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace testing_support

// FtpServer: a real FTP server (pyftpdlib) serving a folder on 127.0.0.1, for tests and
// benchmarks.
//
// Start() picks a free control port and runs the server in its own process group, anonymous
// and read-only, with passive data connections on ports the kernel chooses. As the FTP servers
// the launcher meets do, it resolves "//" in a path as one separator, answers REST with a
// resumed RETR and a missing file with 550. SessionsOpened() counts the control connections
// that logged in so far (the server's log names each as it logs in; Start()'s readiness probe
// connects without logging in). Start() fails with a reason in
// Error() when the server cannot be started. Destruction stops it and deletes its private work
// folder (its log). Not thread-safe; one owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/ServerProcess.h"

namespace testing_support {

class FtpServer {
 public:
  FtpServer() = default;
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  bool Start(const std::filesystem::path& root);
  uint16_t Port() const { return m_port; }
  // "127.0.0.1:<port>", as a server record names it.
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  const std::string& Error() const { return m_process.Error(); }
  int SessionsOpened() const;

 private:
  ServerProcess m_process;
  std::filesystem::path m_work;
  uint16_t m_port = 0;
};

}  // namespace testing_support

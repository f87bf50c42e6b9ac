#include "tests/support/FtpServer.h"

#include <stdlib.h>

#include <fstream>
#include <string>

namespace testing_support {
namespace {

// Debian's pyftpdlib is installed for the system interpreter, whatever "python3" on PATH is.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

FtpServer::~FtpServer() {
  // Stopped first, so the server no longer uses its log when the folder goes.
  m_process.Stop();
  std::error_code ignored;
  if (!m_work.empty()) std::filesystem::remove_all(m_work, ignored);
}

bool FtpServer::Start(const std::filesystem::path& root) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ftpd-XXXXXX").string();
  // Replaces the X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  m_work = pattern;
  const std::string folder = std::filesystem::absolute(root).string();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Another process may take the port before the server binds it, so each attempt picks anew.
    m_port = FreeLoopbackPort();
    if (m_process.Start({kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                         std::to_string(m_port), "-d", folder},
                        {"PYTHONUNBUFFERED=1"}, (m_work / "ftpd.log").string(), m_port)) {
      return true;
    }
  }
  return false;
}

int FtpServer::SessionsOpened() const {
  std::ifstream log(m_work / "ftpd.log");
  int sessions = 0;
  std::string line;
  while (std::getline(log, line)) {
    // A logged-in session: the readiness probe of Start() connects and logs nothing more, and
    // its line can reach the log after a caller's first count.
    if (line.find("] USER '") != std::string::npos && line.ends_with("' logged in.")) ++sessions;
  }
  return sessions;
}

}  // namespace testing_support

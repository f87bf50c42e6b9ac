// HttpServer: a real nginx serving a folder over HTTP on 127.0.0.1, for tests and benchmarks.
//
// Start() picks a free port, writes a configuration into a private work folder (configuration,
// pid file, logs and temporary folders all live there) and runs nginx in the foreground as one
// process, serving `root` read-only. As nginx does by default, double slashes in a path are
// merged and queries are ignored. Two additions for the download tests:
//   - below "/doctype404/", a missing file is answered (status 404) with a page that starts
//     with "<!DOCTYPE"; elsewhere nginx's own 404 page, which starts with "<html>", answers;
//   - a client that sends nothing for 50 ms (an FTP client waiting for a greeting) is dropped.
// SetLimitRate (before Start) caps each response at that many bytes a second (nginx
// limit_rate), for tests that need a session to last a while.
// SetTls (before Start) makes it serve HTTPS only (HTTP/2 offered by ALPN) with the PEM
// certificate chain and key files given; no client is dropped early then (a handshake on a
// loaded machine can take a while).
// AddRedirect (before Start) answers every path below `prefix` ("/moved/") with a 302 to
// `target` followed by the rest of the path ("http://127.0.0.1:8080/").
// SetRequestLimit (before Start) answers requests past `perSecond` (with `burst` more let
// through at once) with 503, as a server that sheds load does (nginx limit_req).
// With `logRequests`, each request is logged as "<request line> <status>" (Requests()), with
// the nginx connection it came on (Connections()), and the bytes nginx sent are counted: the
// bodies of all responses (BodyBytesSent()) and whole responses, headers included, of the
// requests whose line holds a text (BytesSent()); what nginx's log says, once each response
// has ended.
//
// Start() fails with a reason in Error() when nginx cannot be started. Destruction stops
// nginx and deletes the work folder. Not thread-safe; one owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ServerProcess.h"

namespace testing_support {

class HttpServer {
 public:
  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool Start(const std::filesystem::path& root, bool logRequests = true);
  void SetLimitRate(uint64_t bytesPerSecond) { m_limitRate = bytesPerSecond; }
  void SetRequestLimit(int perSecond, int burst) {
    m_requestsPerSecond = perSecond;
    m_requestBurst = burst;
  }
  void SetTls(const std::filesystem::path& certificate, const std::filesystem::path& key) {
    m_certificate = std::filesystem::absolute(certificate);
    m_key = std::filesystem::absolute(key);
  }
  void AddRedirect(const std::string& prefix, const std::string& target) {
    m_redirects.push_back({prefix, target});
  }
  uint16_t Port() const { return m_port; }
  // "127.0.0.1:<port>", as a server record names it.
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  const std::string& Error() const { return m_process.Error(); }
  // The logged request lines so far, oldest first.
  std::vector<std::string> Requests() const;
  uint64_t BodyBytesSent() const;
  // The same requests' connections: nginx's serial number of the connection each came on.
  std::vector<uint64_t> Connections() const;
  // The bytes sent for the logged requests whose line holds `part`.
  uint64_t BytesSent(std::string_view part) const;

 private:
  ServerProcess m_process;
  std::filesystem::path m_work;
  uint16_t m_port = 0;
  uint64_t m_limitRate = 0;     // 0: none
  int m_requestsPerSecond = 0;  // 0: no limit
  int m_requestBurst = 0;
  std::filesystem::path m_certificate;  // empty: plain HTTP
  std::filesystem::path m_key;
  struct Redirect {
    std::string prefix;
    std::string target;
  };
  std::vector<Redirect> m_redirects;
};

}  // namespace testing_support

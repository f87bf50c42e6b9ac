/*
 * Writes an nginx configuration, runs nginx on it through ServerProcess, and answers questions
 * about the traffic by parsing nginx's logs. Start() makes the private folder that the rest
 * depends on: the configuration, the logs and the temporary folders lie in it. The setters only
 * store values, which Start() turns into configuration text. A logged request leaves one line in
 * each of three logs, and the reading methods open their log afresh on each call.
 */
#include "tests/support/HttpServer.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace testing_support {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kDoctypePage = "<!DOCTYPE html>\n<html><body>404 Not Found</body></html>\n";

struct TlsFiles {
  std::filesystem::path certificate;  // empty: plain HTTP
  std::filesystem::path key;
};

// The optional parts of the configuration; `locations` is pasted into the server block as it
// stands, so it must be complete nginx syntax.
struct Extras {
  TlsFiles tls;
  std::string locations;  // more "location" blocks of the server
  int requestsPerSecond = 0;
  int requestBurst = 0;
};

// Builds the whole configuration as text. Paths go in unquoted, so they must hold no spaces,
// semicolons or braces.
std::string Config(const std::filesystem::path& root, const std::filesystem::path& work,
                   uint16_t port, bool logRequests, uint64_t limitRate, const Extras& extras) {
  const TlsFiles& tls = extras.tls;
  const std::string w = work.string();
  std::string text;
  // One process in the foreground: the pid that ServerProcess holds is nginx itself, with no
  // separate worker to stop.
  text += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
  // Only root may switch users; as root, stay root so the private folders stay readable.
  if (geteuid() == 0) text += "user root;\n";
  text += "pid " + w + "/nginx.pid;\nerror_log " + w + "/error.log warn;\n";
  text += "events { worker_connections 512; }\nhttp {\n";
  text +=
      "  default_type application/octet-stream;\n  sendfile on;\n  keepalive_requests 100000;\n";
  // The TLS handshake falls under this timeout too: a loaded machine needs far more than 50 ms.
  text += tls.certificate.empty() ? "  client_header_timeout 50ms;\n"
                                  : "  client_header_timeout 60s;\n";
  if (limitRate > 0) text += "  limit_rate " + std::to_string(limitRate) + ";\n";
  text += "  log_format plain '$request $status';\n  log_format connection '$connection';\n";
  // Bytes first (headers included, then the body alone), the request line after them.
  text += "  log_format sent '$bytes_sent $body_bytes_sent $request $status';\n";
  // nginx writes to every access_log named at the same level, so one request reaches all three
  // files.
  text += logRequests ? "  access_log " + w + "/access.log plain;\n  access_log " + w +
                            "/connections.log connection;\n  access_log " + w + "/sent.log sent;\n"
                      : "  access_log off;\n";
  // The key $server_port is the same for every request here, so all clients share one allowance.
  // With "nodelay" the requests within the burst are answered at once instead of being spaced out.
  if (extras.requestsPerSecond > 0) {
    text += "  limit_req_zone $server_port zone=requests:1m rate=" +
            std::to_string(extras.requestsPerSecond) +
            "r/s;\n  limit_req zone=requests burst=" + std::to_string(extras.requestBurst) +
            " nodelay;\n  limit_req_status 503;\n";
  }
  // nginx's built-in temporary paths may not be writable for an ordinary user, so each kind gets a
  // folder below the work folder.
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    text += std::string("  ") + kind + "_temp_path " + w + "/temp/" + kind + ";\n";
  }
  text += "  server {\n    listen 127.0.0.1:" + std::to_string(port);
  if (tls.certificate.empty()) {
    text += ";\n";
  } else {
    text += " ssl http2;\n    ssl_certificate " + tls.certificate.string() + ";\n";
    text += "    ssl_certificate_key " + tls.key.string() + ";\n";
  }
  text += "    root " + root.string() + ";\n";
  text += "    location /doctype404/ { error_page 404 /__doctype404.html; }\n";
  // "internal" hides the page from direct requests: only the error_page above leads to it. Its own
  // root takes it from the work folder, so nothing is added to the served one.
  text += "    location = /__doctype404.html { root " + w + "; internal; }\n";
  text += extras.locations;
  text += "  }\n}\n";
  return text;
}

}  // namespace

HttpServer::~HttpServer() {
  // nginx has to be stopped first, since it keeps its logs and pid file in the folder deleted
  // next.
  m_process.Stop();
  std::error_code ignored;
  if (!m_work.empty()) std::filesystem::remove_all(m_work, ignored);
}

bool HttpServer::Start(const std::filesystem::path& root, bool logRequests) {
  std::string pattern = (std::filesystem::temp_directory_path() / "nginx-XXXXXX").string();
  // mkdtemp fills in the X's in place. On failure m_work stays empty, and the destructor then
  // deletes nothing.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  m_work = pattern;
  std::filesystem::create_directories(m_work / "temp");
  std::ofstream(m_work / "__doctype404.html") << kDoctypePage;
  // nginx would resolve a relative root against its -p prefix, the work folder, not against the
  // caller's working folder.
  const std::filesystem::path absoluteRoot = std::filesystem::absolute(root);
  Extras extras{{m_certificate, m_key}, {}, m_requestsPerSecond, m_requestBurst};
  for (const Redirect& redirect : m_redirects) {
    extras.locations += "    location " + redirect.prefix + " { rewrite ^" + redirect.prefix +
                        "(.*)$ " + redirect.target + "$1 redirect; }\n";
  }
  // The port may be taken between choosing and binding it: try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_port = FreeLoopbackPort();
    const std::string config = (m_work / "nginx.conf").string();
    // Written anew on each attempt, because the port is part of the text.
    std::ofstream(config, std::ios::trunc)
        << Config(absoluteRoot, m_work, m_port, logRequests, m_limitRate, extras);
    const std::string errorLog = (m_work / "error.log").string();
    if (m_process.Start({kNginx, "-p", m_work.string(), "-c", config, "-e", errorLog}, {},
                        (m_work / "output.log").string(), m_port)) {
      return true;
    }
  }
  return false;
}

uint64_t HttpServer::BodyBytesSent() const {
  uint64_t bytes = 0;
  std::ifstream in(m_work / "sent.log");
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    // Adds the second field of the "sent" format: the line "350 100 GET /a HTTP/1.1 200" adds 100.
    // strtoull stops at the space after the number.
    if (space != std::string::npos) bytes += std::strtoull(line.c_str() + space + 1, nullptr, 10);
  }
  return bytes;
}

std::vector<std::string> HttpServer::Requests() const {
  std::vector<std::string> lines;
  std::ifstream in(m_work / "access.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint64_t> HttpServer::Connections() const {
  std::vector<uint64_t> connections;
  std::ifstream in(m_work / "connections.log");
  for (uint64_t connection = 0; in >> connection;) connections.push_back(connection);
  return connections;
}

uint64_t HttpServer::BytesSent(std::string_view part) const {
  uint64_t total = 0;
  std::ifstream in(m_work / "sent.log");
  for (std::string line; std::getline(in, line);) {
    // `part` is searched for in the whole line, so it can also match the byte counts or the
    // status, not just the request.
    if (line.find(part) == std::string::npos) continue;
    // Takes the first field, headers included: "350 100 GET /a HTTP/1.1 200" adds 350.
    total += std::strtoull(line.c_str(), nullptr, 10);
  }
  return total;
}

}  // namespace testing_support

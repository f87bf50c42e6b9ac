// A minimal HTTP server on 127.0.0.1 for tests of the launch report: a thread accepts
// connections on a free port, records each request's target (the text between the method
// and the protocol of the request line) and answers "200 OK" with a short body.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:<port>", or empty when the server could not start.
  const std::string& address() const { return address_; }
  // Request targets seen so far, e.g. "/?mark=001&...".
  std::vector<std::string> Targets();

 private:
  void Serve();

  int listener_ = -1;
  std::string address_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections while the object lives (bound, not
// listening).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // "http://127.0.0.1:<port>"; empty when no port could be bound.
  const std::string& address() const { return address_; }
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::string address_;
};

}  // namespace testing_support

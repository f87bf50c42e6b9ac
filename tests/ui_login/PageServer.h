// A small HTTP server on 127.0.0.1 for the login tests: a thread answers each request from a
// table of routes keyed by path (the target up to "?"): a page (200, HTML) or a redirect (302
// to a location). Other paths get 404. Each connection is served on its own thread. Every request
// target is recorded. Routes are set before the browser starts asking.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui_login_test {

class PageServer {
 public:
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // "http://127.0.0.1:<port>", or empty when the server could not start.
  const std::string& address() const { return address_; }
  void Page(const std::string& path, const std::string& html);
  void Redirect(const std::string& path, const std::string& location);
  // Request targets seen so far, e.g. "/login?x=1".
  std::vector<std::string> Targets();

 private:
  struct Route {
    int status;
    std::string body;  // the page, or the location of a redirect
  };
  void Serve();
  void Handle(int client);
  std::string Answer(const std::string& target);

  int listener_ = -1;
  std::string address_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

}  // namespace ui_login_test

/*
 * A loopback listener is bound in the constructor and one accepting thread hands each connection
 * to a thread of its own. That thread reads up to the blank line ending the headers, asks Answer
 * for the whole response text, writes it and closes the socket. The routes and the recorded
 * targets are shared between these threads and the test, so they are touched only under mutex_.
 * The accept and read loops look at stop_ between polls of 50 ms, which lets the destructor join
 * them.
 */
#include "tests/ui_login/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ui_login_test {

PageServer::PageServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  // The port stays 0, so the kernel picks a free one; getsockname then writes it back into address
  // for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      listen(listener_, 16) != 0) {
    // address_ stays empty and no thread runs; the destructor still closes the socket.
    return;
  }
  address_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  thread_ = std::thread([this] { Serve(); });
}

PageServer::~PageServer() {
  stop_ = true;
  // Joined before the close, because Serve polls listener_ until it ends, and it ends only after
  // joining its client threads.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

void PageServer::Page(const std::string& path, const std::string& html) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = {200, html};
}

void PageServer::Redirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = {302, location};
}

std::vector<std::string> PageServer::Targets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

std::string PageServer::Answer(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before the lookup, so targets answered with 404 are listed too.
  targets_.push_back(target);
  // "/login?x=1" looks up "/login"; without a "?" find gives npos and substr keeps the whole
  // target.
  const auto route = routes_.find(target.substr(0, target.find('?')));
  if (route == routes_.end()) {
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  if (route->second.status == 302) {
    return "HTTP/1.1 302 Found\r\nLocation: " + route->second.body +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store"
         "\r\nContent-Length: " +
         std::to_string(route->second.body.size()) + "\r\nConnection: close\r\n\r\n" +
         route->second.body;
}

void PageServer::Serve() {
  // One thread per connection: the browser may open a connection and send nothing on it.
  std::vector<std::thread> clients;
  while (!stop_) {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) clients.emplace_back([this, client] { Handle(client); });
  }
  for (std::thread& thread : clients) thread.join();
}

void PageServer::Handle(int client) {
  std::string request;
  char buffer[4096];
  while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
    pollfd in{client, POLLIN, 0};
    const int ready = poll(&in, 1, 50);
    if (ready == 0) continue;
    const ssize_t n = ready < 0 ? -1 : read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  // "GET /login HTTP/1.1" has its spaces at 3 and 10, so the target is the 6 characters from 4.
  // With fewer than two spaces nothing is answered.
  const size_t first = request.find(' ');
  const size_t second = request.find(' ', first + 1);
  if (first != std::string::npos && second != std::string::npos) {
    const std::string answer = Answer(request.substr(first + 1, second - first - 1));
    size_t sent = 0;
    // write may take only part of the answer, so the rest is sent from where it stopped.
    while (sent < answer.size()) {
      const ssize_t n = write(client, answer.data() + sent, answer.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  close(client);
}

}  // namespace ui_login_test

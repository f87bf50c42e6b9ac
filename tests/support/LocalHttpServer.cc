/*
 * Answers HTTP requests from a background thread and keeps their targets for the test to read. The
 * constructor binds, listens and then starts Serve, which handles one client at a time; the target
 * list is shared under mutex_. RefusingPort uses the same binding step but never listens.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Binds a TCP socket to 127.0.0.1 on a free port; returns the socket and sets `port`.
int BindLoopback(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The zeroed port asks the kernel to choose a free one, and getsockname then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  int port = 0;
  listener_ = BindLoopback(&port);
  if (listener_ < 0 || listen(listener_, 8) != 0) return;
  address_ = "http://127.0.0.1:" + std::to_string(port);
  // Started last, since Serve uses listener_; on an earlier return there is no thread and the
  // address stays empty.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  // Joined before the listener is closed, so Serve never polls a descriptor number that has been
  // closed or reused.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::vector<std::string> LocalHttpServer::Targets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

void LocalHttpServer::Serve() {
  while (!stop_) {
    struct pollfd entry {
      listener_, POLLIN, 0
    };
    // Wakes every 50 ms without a client, so that a set stop_ is noticed.
    if (poll(&entry, 1, 50) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      struct pollfd in {
        client, POLLIN, 0
      };
      // A client silent for 2 seconds ends the reading; what has arrived is still examined.
      if (poll(&in, 1, 2000) <= 0) break;
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    // For "GET /?mark=001 HTTP/1.1" the blanks are at 3 and 14, so the target is the 10 characters
    // from 4.
    const size_t first = request.find(' ');
    const size_t second = request.find(' ', first + 1);
    if (first != std::string::npos && second != std::string::npos) {
      // Recorded before the answer is sent, so a client that has its answer can rely on Targets()
      // containing the request.
      std::lock_guard<std::mutex> lock(mutex_);
      targets_.push_back(request.substr(first + 1, second - first - 1));
    }
    static const char kAnswer[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)!write(client, kAnswer, sizeof kAnswer - 1);
    close(client);
  }
}

RefusingPort::RefusingPort() {
  // Bound but not listening, the port is held and connection attempts are refused.
  socket_ = BindLoopback(&port_);
  if (socket_ >= 0) address_ = "http://127.0.0.1:" + std::to_string(port_);
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace testing_support

// A private X server for a test: Xvfb on a display number it picks itself (-displayfd, so
// parallel tests never collide), started with -noreset so it survives its last client, and
// DISPLAY set to it for the life of the object. The destructor stops the server and puts
// DISPLAY back.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace startup_test {

class XvfbServer {
 public:
  // `screen`: the size and depth of screen 0, as Xvfb's "-screen 0" takes it.
  explicit XvfbServer(const std::string& screen = "320x240x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::optional<std::string> previous_;
};

}  // namespace startup_test

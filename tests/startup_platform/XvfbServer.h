// A private X server for a test (tests/support/XvfbProcess.h), with DISPLAY set to it for the
// life of the object. The destructor stops the server and puts DISPLAY back.
#pragma once

#include <optional>
#include <string>

#include "tests/support/XvfbProcess.h"

namespace startup_test {

class XvfbServer {
 public:
  // `screen`: the size and depth of screen 0, as Xvfb's "-screen 0" takes it.
  explicit XvfbServer(const std::string& screen = "320x240x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Ok() const { return !display().empty(); }
  const std::string& display() const { return xvfb_.display(); }

 private:
  std::optional<std::string> previous_;
  testing_support::XvfbProcess xvfb_;
};

}  // namespace startup_test

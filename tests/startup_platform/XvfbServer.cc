/*
 * Remembers DISPLAY, starts a private X server and points DISPLAY at it until destruction.
 */
#include "tests/startup_platform/XvfbServer.h"

#include <stdlib.h>

namespace startup_test {

XvfbServer::XvfbServer(const std::string& screen)
    : previous_(getenv("DISPLAY") != nullptr ? std::optional<std::string>(getenv("DISPLAY"))
                                             : std::nullopt),
      xvfb_(screen) {
  // If the server did not start, DISPLAY keeps its earlier value.
  if (Ok()) setenv("DISPLAY", display().c_str(), 1);
}

XvfbServer::~XvfbServer() {
  if (previous_) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace startup_test

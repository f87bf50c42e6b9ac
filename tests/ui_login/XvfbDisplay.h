// A private X server big enough for the launcher's windows: Xvfb with a 1280 x 800 screen, on
// a display number it picks itself (-displayfd, so parallel tests never collide), with
// -noreset so it survives its last client. The destructor stops it.
#pragma once

#include <sys/types.h>

#include <string>

namespace ui_login_test {

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":<n>", or empty when Xvfb did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace ui_login_test

// A private X server for a test: Xvfb on a display number it picks itself (-displayfd, so
// parallel tests never collide), with -noreset so it survives its last client. The screen is
// big enough for the launcher's windows unless the test asks for another. The destructor stops
// it (SIGKILL when it ignores SIGTERM). The environment is left alone (startup_test::XvfbServer
// also sets DISPLAY).
#pragma once

#include <string>

#include "tests/support/ReportingProcess.h"

namespace testing_support {

class XvfbProcess {
 public:
  // `screen`: the size and depth of screen 0, as Xvfb's "-screen 0" takes it.
  explicit XvfbProcess(const std::string& screen = "1280x800x24");
  XvfbProcess(const XvfbProcess&) = delete;
  XvfbProcess& operator=(const XvfbProcess&) = delete;

  // ":<n>", or empty when Xvfb did not start.
  const std::string& display() const { return display_; }

 private:
  ReportingProcess server_;
  std::string display_;
};

}  // namespace testing_support

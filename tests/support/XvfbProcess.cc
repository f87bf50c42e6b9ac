/*
 * Starts Xvfb and turns the display number it reports on descriptor 3 into a name: 7 becomes ":7".
 */
#include "tests/support/XvfbProcess.h"

namespace testing_support {

XvfbProcess::XvfbProcess(const std::string& screen)
    : server_({"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", screen},
              std::chrono::seconds(20), true) {
  if (!server_.line().empty()) display_ = ":" + server_.line();
}

}  // namespace testing_support

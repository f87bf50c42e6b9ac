// A private D-Bus session bus for a test: dbus-daemon --session, with DBUS_SESSION_BUS_ADDRESS
// pointing at it while the object lives, so the programs the test starts (and the accessibility
// bus GTK asks it for) use it instead of the machine's. Start it once DISPLAY is set: the
// services it starts on demand take its environment. Ok() is false when the daemon did not
// start or did not print its address within 10 s. The destructor stops the daemon and unsets
// the variable. One at a time per process, from one thread (it owns the variable).
#pragma once

#include <string>

#include "tests/support/ReportingProcess.h"

namespace testing_support {

class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool Ok() const { return !address().empty(); }
  const std::string& address() const { return daemon_.line(); }

 private:
  ReportingProcess daemon_;
};

}  // namespace testing_support

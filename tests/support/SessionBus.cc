/*
 * Publishes the address the daemon reports through the environment, and withdraws it in the
 * destructor's body, before daemon_ itself is destroyed.
 */
#include "tests/support/SessionBus.h"

#include <stdlib.h>

namespace testing_support {

SessionBus::SessionBus()
    : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
              std::chrono::seconds(10), false) {
  if (Ok()) setenv("DBUS_SESSION_BUS_ADDRESS", address().c_str(), 1);
}

SessionBus::~SessionBus() {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace testing_support

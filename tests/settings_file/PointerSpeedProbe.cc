// Prints "pointer=<speed or none> mouse=<MouseSpeed default>" for the desktop of its environment.
#include <cstdio>

#include "platform/PointerSpeed.h"
#include "settings/GameSettings.h"

int main() {
  const std::optional<double> speed = platform::DesktopPointerSpeed();
  if (speed) {
    std::printf("pointer=%g", *speed);
  } else {
    std::printf("pointer=none");
  }
  std::printf(" mouse=%d\n", settings::GameSettings().MouseSpeed);
  return 0;
}

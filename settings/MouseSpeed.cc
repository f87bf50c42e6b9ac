/*
 * Maps pointer speed to the game's scale, with a fallback when none is known.
 */
#include "settings/MouseSpeed.h"

#include <algorithm>
#include <cmath>

#include "platform/PointerSpeed.h"

namespace settings {

int MouseSpeedFromPointerSpeed(double speed) {
  // Clamping would let NaN through, and converting it to int is undefined.
  if (std::isnan(speed)) return kMouseSpeedDefault;
  const double scaled = 10.5 + 9.5 * std::clamp(speed, -1.0, 1.0);
  return std::clamp(static_cast<int>(std::ceil(scaled - 0.5)), kMouseSpeedMin, kMouseSpeedMax);
}

int DesktopMouseSpeed() {
  const std::optional<double> speed = platform::DesktopPointerSpeed();
  return speed ? MouseSpeedFromPointerSpeed(*speed) : kMouseSpeedDefault;
}

}  // namespace settings

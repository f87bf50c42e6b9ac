// The default of the MouseSpeed setting: the game's scale runs from 1 (slow) to 20 (fast).
//
// MouseSpeedFromPointerSpeed() maps the desktop's pointer speed (-1 to 1) linearly onto 1 to 20
// (10.5 + 9.5 * speed) and rounds to the nearest step, halves down, so the desktop's middle
// setting 0 gives 10, the game's own middle. Outside values and NaN end at the nearest limit
// (NaN at 10). DesktopMouseSpeed() asks the desktop (platform/PointerSpeed.h) and falls back to
// 10. Thread-safe.
#pragma once

namespace settings {

inline constexpr int kMouseSpeedMin = 1;
inline constexpr int kMouseSpeedMax = 20;
inline constexpr int kMouseSpeedDefault = 10;

int MouseSpeedFromPointerSpeed(double speed);
int DesktopMouseSpeed();

}  // namespace settings

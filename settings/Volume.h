// Volumes between the settings file (a float from 0 to 1) and the audio dialog's sliders
// (whole positions 0 to 10).
//
// A position is stored as the float nearest to position / 10, and a stored volume shows as the
// nearest position (halves away from zero: the default music volume 0.75 shows as 8). Rounding
// instead of truncating matters: 0.7f times ten is 6.9999998, which truncation would show as 6,
// so a confirmed 7 comes back as 7. Values outside 0..1 (or NaN) show as the nearest end.
// Pure; thread-safe.
#pragma once

namespace settings {

inline constexpr int kVolumePositions = 10;

int VolumeToSliderPosition(float volume);
float SliderPositionToVolume(int position);

}  // namespace settings

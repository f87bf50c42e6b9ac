/*
 * Clamps in both directions, so out-of-range input still gives a valid position or volume.
 */
#include "settings/Volume.h"

#include <algorithm>
#include <cmath>

namespace settings {

int VolumeToSliderPosition(float volume) {
  // std::clamp would let NaN through to lround.
  if (std::isnan(volume)) return 0;
  const float clamped = std::clamp(volume, 0.0f, 1.0f);
  return static_cast<int>(std::lround(clamped * kVolumePositions));
}

float SliderPositionToVolume(int position) {
  return static_cast<float>(std::clamp(position, 0, kVolumePositions)) / kVolumePositions;
}

}  // namespace settings

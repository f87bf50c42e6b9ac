#include "ui/settings/ControlMappings.h"

#include <algorithm>
#include <cmath>

namespace ui::options {
namespace {

constexpr float kGammaStep = 0.2f;
constexpr int kGammaMiddle = 2;

}  // namespace

int FpsToEntry(int fps) {
  if (fps == 60) return 1;
  if (fps == 120) return 2;
  return 0;
}

int EntryToFps(int entry) {
  if (entry == 0) return 30;
  if (entry == 1) return 60;
  return 120;
}

int GammaToPosition(float gamma) {
  if (std::isnan(gamma)) return kGammaMiddle;
  const float position = gamma / kGammaStep + static_cast<float>(kGammaMiddle);
  // Settings are clamped to -4..4 when read, but a value set otherwise must not overflow.
  const float held = std::clamp(position, 0.0f, static_cast<float>(kGammaPositions));
  return static_cast<int>(held);
}

float PositionToGamma(int position) {
  return static_cast<float>(std::clamp(position, 0, kGammaPositions) - kGammaMiddle) * kGammaStep;
}

}  // namespace ui::options

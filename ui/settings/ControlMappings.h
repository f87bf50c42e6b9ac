// How the graphics dialog's controls show settings and give them back, where the mapping is
// more than "entry index = value": the frame rate lock and the brightness slider. Volumes are in
// settings/Volume.h. Pure; thread-safe.
#pragma once

namespace ui::options {

// The frame rate list: 30, 60, 120.
inline constexpr int kFpsEntries = 3;
// 60 shows entry 1, 120 entry 2, any other value entry 0.
int FpsToEntry(int fps);
// Entry 0 gives 30, entry 1 gives 60, any other 120.
int EntryToFps(int entry);

// The brightness slider runs 0 to 4; the middle, 2, is a gamma of 0, and each step is 0.2.
inline constexpr int kGammaPositions = 4;
// gamma / 0.2 + 2 truncated toward zero, held within 0..4. Worked in float, the setting's own
// kind: -0.2f / 0.2f is exactly -1, so a confirmed position 1 shows as 1 again (in double it
// would come to 0.99999998 and show as 0).
int GammaToPosition(float gamma);
// (position - 2) * 0.2 as a float.
float PositionToGamma(int position);

}  // namespace ui::options

// The presets of the settings dialogs. Levels 1 to 4 set ten graphics settings and BackLight
// from low to full detail; level 0 (the dialogs' default button) equals level 4; level 5 is the
// audio preset (both volumes 0.5, the three mutes off). Any other level changes nothing.
// Changes `values` only, never the file. No state; thread-safe for distinct `values`.
#pragma once

#include "settings/SettingValues.h"

namespace settings {

inline constexpr int kAudioPreset = 5;

void ApplySettingsPreset(int level, SettingValues* values);

}  // namespace settings

/*
 * Copies one row of a constant table, or the fixed audio values, into the caller's settings. The
 * audio level is handled first and the range check comes before the lookup, so the row index stays
 * within 0 to 3.
 */
#include "settings/SettingsPreset.h"

namespace settings {
namespace {

// The rows of kGraphics fill these fields by position, so a field moved or added here needs the
// same change in each row.
struct GraphicsPreset {
  int FXAA;
  int FpsForegroundValue;
  int SubSample;
  int ViewRange;
  int SceneShadow;
  int WaterReflectType;
  int SceneTexture;
  int WeedRange;
  int BloomShader;
  int CharacterTexture;
  int BackLight;
};

// Levels 1 to 4; level 0 uses the last row.
constexpr GraphicsPreset kGraphics[] = {
    {0, 30, 2, 1, 1, 0, 0, 1, 0, 1, 0},
    {1, 60, 2, 2, 2, 1, 1, 2, 0, 1, 1},
    {2, 120, 2, 4, 3, 1, 2, 3, 1, 1, 1},
    {2, 120, 2, 5, 3, 2, 3, 4, 1, 1, 1},
};

}  // namespace

void ApplySettingsPreset(int level, SettingValues* values) {
  if (level == kAudioPreset) {
    values->BGMVolume = values->SoundVolume = 0.5f;
    values->SoundMute = values->BGMMute = values->SFXMute = 0;
    return;
  }
  if (level < 0 || level > 4) return;
  // Level 0 takes index 3, level 2 takes index 1.
  const GraphicsPreset& p = kGraphics[level == 0 ? 3 : level - 1];
  values->FXAA = p.FXAA;
  values->FpsForegroundValue = p.FpsForegroundValue;
  values->SubSample = p.SubSample;
  values->ViewRange = p.ViewRange;
  values->SceneShadow = p.SceneShadow;
  values->WaterReflectType = p.WaterReflectType;
  values->SceneTexture = p.SceneTexture;
  values->WeedRange = p.WeedRange;
  values->BloomShader = p.BloomShader;
  values->CharacterTexture = p.CharacterTexture;
  values->BackLight = p.BackLight;
}

}  // namespace settings

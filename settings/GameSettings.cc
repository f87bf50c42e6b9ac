/*
 * Ties the settings values to their file: the shared object is built on first use from defaults,
 * then overlaid by Load, which falls back to Save when the file is missing.
 */
#include "settings/GameSettings.h"

#include <cerrno>
#include <memory>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/GamePath.h"
#include "settings/MouseSpeed.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsPreset.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

namespace settings {
namespace {

// A function-local static holds the only shared copy, created empty on first call.
std::unique_ptr<GameSettings>& Current() {
  static std::unique_ptr<GameSettings> instance;
  return instance;
}

}  // namespace

GameSettings::GameSettings() {
  MouseSpeed = DesktopMouseSpeed();
}

GameSettings& GameSettings::Instance() {
  std::unique_ptr<GameSettings>& current = Current();
  if (!current) {
    current = std::make_unique<GameSettings>();
    // The result is dropped: if loading fails, callers still get a usable object holding the
    // defaults.
    current->Load();
  }
  return *current;
}

void GameSettings::ReleaseInstance() {
  Current().reset();
}

GameSettings::LoadResult GameSettings::Load() {
  std::string text;
  const int error =
      platform::ReadWholeFile(platform::ResolveGamePath(kSettingsFileName), kMaxFileBytes, &text);
  if (error == ENOENT) return Save() == 0 ? LoadResult::kCreated : LoadResult::kNotCreated;
  // Anything else that keeps the file from being read must not cost the player the settings
  // it holds: leave it alone.
  if (error != 0) return LoadResult::kUnreadable;
  return ApplySettingsFile(text, this) ? LoadResult::kApplied : LoadResult::kInvalid;
}

int GameSettings::Save() const {
  std::string text;
  // Formatting finishes before the file is touched, so text that cannot be written leaves the
  // existing file alone.
  if (!WriteSettingsFile(*this, &text)) return EILSEQ;
  return platform::WriteFileAtomically(platform::ResolveGamePath(kSettingsFileName), text,
                                       kFileMode);
}

void GameSettings::ApplyPreset(int level) {
  ApplySettingsPreset(level, this);
}

}  // namespace settings

// The launcher's process-wide copy of the game's settings file "client.ini" in the working
// folder (the game folder), which the settings dialogs read and change.
//
// The values are the public members of SettingValues, read and written directly. Instance()
// creates the object on first use: built-in defaults (MouseSpeed from the desktop's pointer
// speed), then Load(). The process owns it; references stay valid until ReleaseInstance()
// destroys it, which the graphics dialog does when the main window goes (the next Instance()
// starts afresh). Other GameSettings objects (tests, a scratch copy) own only themselves.
//
// Load() applies the file over the current values; settings the file does not name keep theirs.
// A missing file is created by Save(); a file that cannot be read or parsed changes nothing and
// is left alone. Save() writes every value anew: a temporary file beside "client.ini", flushed,
// then renamed over it, so a crash or a full disk leaves the old file whole.
//
// Thread-safety: the user-interface thread only, for the object and the file alike.
#pragma once

#include "settings/SettingValues.h"

namespace settings {

class GameSettings : public SettingValues {
 public:
  enum class LoadResult {
    kApplied,     // the file was read
    kCreated,     // the file was missing and has been written from the current values
    kNotCreated,  // the file was missing and could not be written
    kInvalid,     // the file is not a settings file: nothing changed
    kUnreadable,  // the file exists but could not be read, or is too large: nothing changed
  };

  // Built-in defaults, MouseSpeed from the desktop.
  GameSettings();

  static GameSettings& Instance();
  static void ReleaseInstance();

  LoadResult Load();
  // 0, or the errno value of the failed step (opening, writing, flushing, renaming).
  int Save() const;
  // 0 to 4: graphics presets (0 is the default button's, the same as 4); 5: the audio preset;
  // others change nothing. Changes the values only, not the file.
  void ApplyPreset(int level);
};

}  // namespace settings

// The text of "client.ini" for a set of values, byte for byte as the game expects it
// (SettingsFormat.h): every row of the key table that has a write key, in table order.
//
// Integers and flags are written in decimal, floats as "%g" in the C locale (a value that is not
// finite as 0, so the file stays readable), texts as JSON strings with their bytes from 0x80 up
// unchanged, comments as code page 950. Returns false, with `out` empty, only when a comment
// cannot be converted (the C library lacks the converter). No state; thread-safe.
#pragma once

#include <string>

#include "settings/SettingValues.h"

namespace settings {

bool WriteSettingsFile(const SettingValues& values, std::string* out);

}  // namespace settings

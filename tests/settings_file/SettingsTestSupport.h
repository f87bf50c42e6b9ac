// Helpers shared by the settings file tests.
#pragma once

#include <string>

#include "settings/SettingValues.h"

namespace settings {

// Every value as text: the file the writer makes, then the keys that are only read. Two value
// sets describe the same when they are equal, and a failed comparison shows the lines that
// differ.
std::string Describe(const SettingValues& values);

// The file that saving the built-in defaults gives, made independently of the writer.
std::string GoldenDefaultsFile();

// Makes the desktop's pointer speed the schema default (0, MouseSpeed 10) for this process, so
// that tests do not depend on the machine's desktop. Call before anything creates GameSettings.
void UseDefaultDesktop();

}  // namespace settings

// Applying the members of "client.ini" to SettingValues, by the key table (SettingsTable.h).
//
// ApplySettingsFile() parses `text` (SettingsParser.h) and, only when the whole text is valid,
// applies each counting member in file order: keys not in the table are skipped, and a key
// given twice ends with its last value. Numbers are read as atol and atof would in the C locale
// (the launcher's toolkit may have set another), saturating at the 32-bit limits; a text that is
// no number gives 0. Returns false, leaving `values` unchanged, for an invalid text.
// No state of its own; thread-safe for distinct `values`.
#pragma once

#include <string_view>

#include "settings/SettingValues.h"

namespace settings {

bool ApplySettingsFile(std::string_view text, SettingValues* values);

}  // namespace settings

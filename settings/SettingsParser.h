// The grammar of "client.ini" (SettingsFormat.h): turns the file's bytes into the members that
// count, in file order, each as a key and the value's text form.
//
// JSON values (strings with every escape, numbers, literals) go through RapidJSON; arrays and
// the file's own object rule are parsed here. A value's text form is a string unchanged, an
// integer in decimal, and any other number as "%f" would print it in the C locale; it is cut to
// kMaxValueText bytes. Bytes from 0x80 up inside strings are kept as they are.
//
// ParseSettingsFile() returns false, with `members` empty, when the text is not one array
// followed only by white space, or nests deeper than kMaxNesting. No state; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct SettingMember {
  std::string key;
  std::string value;
};

bool ParseSettingsFile(std::string_view text, std::vector<SettingMember>* members);

}  // namespace settings

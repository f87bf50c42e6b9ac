// The registry entries of "regpath.ini" (or "regpath_1.ini"): which registry values receive
// the installation folder at start-up.
//
// The file is 8-bit text (the system code page, UTF-8 here) in the working folder. It is
// "regpath_1.ini" when a file "idc.ini" exists there, "regpath.ini" otherwise (both found in
// any letter case, like every game file). It is read line by line as a C text stream reads
// it, at most 1023 characters at a time (a longer line continues as the next piece), CR LF
// read as LF, the line break removed. A line adds an entry when it splits at "=" into exactly
// two fields (core::Tinystr::Split: a double quote groups text that holds the separator and
// stays in the field), the first field is exactly "key_value", and the second splits at ","
// into exactly two fields: the value name and the key path, e.g.
//
//   key_value=InstallPath,SOFTWARE\Tessmoor
//
// Other lines are ignored. Pure functions apart from ReadRegPathFile; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct RegPathEntry {
  std::u16string valueName;  // e.g. "InstallPath"
  std::u16string keyPath;    // below HKEY_LOCAL_MACHINE, e.g. "SOFTWARE\\Tessmoor"
};

// Longest piece of a line read at once.
inline constexpr size_t kRegPathLineUnits = 1023;
// Larger files are refused as unreadable.
inline constexpr size_t kMaxRegPathBytes = 1 << 20;

// "./regpath_1.ini" when "./idc.ini" exists, else "./regpath.ini".
std::string RegPathFileName();

// The entries of a regpath file's text, in file order.
std::vector<RegPathEntry> ParseRegPath(std::string_view text);

// Reads the file RegPathFileName() names and appends its entries. False (nothing appended)
// when the file cannot be opened or is larger than kMaxRegPathBytes; true otherwise, also
// when no line matched.
bool ReadRegPathFile(std::vector<RegPathEntry>* entries);

}  // namespace app

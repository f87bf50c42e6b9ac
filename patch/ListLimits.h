// The most a file list may hold. Every entry of a list is held in memory for the whole session
// (about 600 bytes each with its lookups), so a list is refused before it is parsed when its
// unpacked text (as its package's record says, before it is unpacked) is longer than
// kMaxListBytes or holds more than kMaxListLines lines: a server
// cannot make the launcher hold more than that, whatever it sends. A game of 20,000 files lists
// about 1.5 MB in 20,000 lines.
//
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace patch {

inline constexpr uint64_t kMaxListBytes = uint64_t{16} << 20;
inline constexpr size_t kMaxListLines = 100000;

// Empty when the list package at game path `packagePath` unpacks, as its record says, to at most
// kMaxListBytes (or has no whole record: unpacking it then fails on its own); otherwise the
// refusal's words. Reads the package's head only.
std::string ListPackageBeyondLimit(std::string_view packagePath);
// Empty when `text` holds at most kMaxListLines lines; otherwise the refusal's words.
std::string ListLinesBeyondLimit(std::string_view text);

}  // namespace patch

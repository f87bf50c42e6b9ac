// The game's settings file "client.ini", shared with the game client.
//
// Despite its name it is no INI file: one array of one-line objects, each member written value
// first, then ":", then the key, then optionally "," and a comment:
//
//   [{""	:"Account"			,"<comment>"}<CR><LF>
//   ,{1	:"Direct3D"			,"Direct3D"}<CR><LF>
//   ...
//   ,{1	:"ZMF_Auction"}<CR><LF>
//   ,{""	:"ChannelOutTab"}<CR><LF>
//   ]
//
// Reading: the root must be an array and nothing but white space may follow it. Elements may
// be any JSON value; only objects are looked at. An object member is a first value, optionally
// followed by ":" and a second value, and the first value need not be a string. Values are JSON.
// A member counts when its second value is a string (the key) and its first value a string or a
// number (the setting's value); everything else, comments included, is skipped.
//
// Writing: the lines of the settings with comments pad the key with tabs to a common column;
// marker flags and text entries have no comment; comments are code page 950 bytes; lines end in
// CR LF and the closing "]" has no line end.
#pragma once

#include <cstddef>

namespace settings {

inline constexpr char kSettingsFileName[] = "client.ini";

// A value's text form holds at most this many bytes; longer ones are cut (the game keeps each
// value in a 260-byte buffer).
inline constexpr size_t kMaxValueText = 259;

// Keys shorter than this are padded with (kCommentColumn - length) / kTabWidth tabs.
inline constexpr size_t kCommentColumn = 36;
inline constexpr size_t kTabWidth = 8;

// A larger file is not read (and not overwritten); the game's own is about 6 KiB.
inline constexpr size_t kMaxFileBytes = 16u << 20;

// Arrays and objects nested deeper than this make the file invalid.
inline constexpr int kMaxNesting = 64;

// Mode of a newly written file.
inline constexpr unsigned kFileMode = 0644;

}  // namespace settings

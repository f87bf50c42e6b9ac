// Parser of the launcher's string table text (the embedded UTF-16 "stringtable.ini").
//
// The text is split into lines at every CR and LF (runs of them make no empty lines). Lines of
// one unit or less and lines starting with "#" are skipped; a byte-order mark stays on the
// first line, which is therefore never a comment. Other lines are split at "=" into key and
// text with Tinystr::Split (a double quote toggles a quoted state in which "=" is ordinary and
// stays in the text; each field keeps at most 511 units; a second unquoted "=" ends the text).
// Key and text are each cut where two tabs or two spaces first follow each other; a single
// trailing blank and leading blanks stay. A line without an unquoted "=", or whose key is
// empty, stores nothing. The last line with a given key wins. No escapes are interpreted.
//
// Bounded: reads at most `count` units (no terminator needed) and stops at a NUL unit.
// Garbage yields fewer or odd entries, never a failure. Pure apart from `table`, which the
// caller owns and which is not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/TinyMap.h"
#include "core/Tinystr.h"

namespace app {

// Adds the entries of the text to `table`; returns the number of keys that were new to it.
size_t ParseStringTable(const char16_t* units, size_t count, core::TinyMap<core::Tinystr>& table);

// The same over stored bytes: UTF-16 little-endian, an odd last byte ignored.
size_t ParseStringTableBytes(std::span<const uint8_t> bytes, core::TinyMap<core::Tinystr>& table);

}  // namespace app

// Byte layout of a single-file package, the form in which the patch server delivers one file:
// a pack index header, one index record, then one stored stream, enciphered as a whole when
// the package was made with a password. Of the record only crc, size, storedSize (the length
// of the whole package file) and name carry meaning. The file name is the game file's name
// with "_" in front.
#pragma once

#include <cstddef>

#include "pack/IndexFormat.h"

namespace pack::package_format {

inline constexpr size_t kRecordOffset = index_format::kHeaderSize;
inline constexpr size_t kStreamOffset = kRecordOffset + index_format::kRecordSize;  // 884
inline constexpr char16_t kNamePrefix = u'_';

}  // namespace pack::package_format

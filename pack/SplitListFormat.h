// Byte layout of the split list file ("pkg.sp"): one 12-byte record per data split file, the
// record of split n being the n-th. Numbers are little-endian.
#pragma once

#include <cstddef>

namespace pack::split_list_format {

inline constexpr size_t kRecordSize = 12;
inline constexpr size_t kSplitNoOffset = 0;      // 1-based, equal to the record's position
inline constexpr size_t kStoredBytesOffset = 4;  // every stored byte ever appended to the split
inline constexpr size_t kDirtyOffset = 8;        // 1 once an entry of the split was removed

}  // namespace pack::split_list_format

// Byte layout of the pack index file ("pkg.idx"): a 292-byte header, then one 592-byte record
// per entry. The same header and record open every single-file package (PackageFormat.h).
// Numbers are little-endian; texts are 8-bit, NUL-terminated inside their fixed fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pack::index_format {

// Header. Only the version text and the format flag carry anything; a load ignores all of it.
inline constexpr size_t kHeaderSize = 292;
inline constexpr size_t kVersionOffset = 260;
inline constexpr size_t kVersionSize = 24;
inline constexpr char kVersionText[] = "PackVer01";
inline constexpr size_t kFormatFlagOffset = 288;
inline constexpr uint32_t kFormatFlagNarrowNames = 1;

// The header every index and package is written with.
inline void HeaderInit(uint8_t* header) {
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header + kVersionOffset, kVersionText, sizeof kVersionText - 1);
  header[kFormatFlagOffset] = kFormatFlagNarrowNames;
}

// Record. Offsets 20, 28 and 588 are reserved words, written as zero and not carried.
inline constexpr size_t kRecordSize = 592;
inline constexpr size_t kSeqNoOffset = 0;
inline constexpr size_t kDataOffsetOffset = 4;
inline constexpr size_t kRecordOffsetOffset = 8;
inline constexpr size_t kStoredSizeOffset = 12;
inline constexpr size_t kCrcOffset = 16;
inline constexpr size_t kAttribOffset = 24;
inline constexpr size_t kTimeCreateOffset = 32;
inline constexpr size_t kTimeAccessOffset = 40;
inline constexpr size_t kTimeWriteOffset = 48;
inline constexpr size_t kSizeOffset = 56;
inline constexpr size_t kNameOffset = 60;
inline constexpr size_t kDirOffset = 320;
inline constexpr size_t kTextFieldSize = 260;  // name and dir, NUL included
inline constexpr size_t kReservedOffset = 580;
inline constexpr size_t kSplitNoOffset = 584;

// Record i starts at kHeaderSize + kRecordSize * i.
inline constexpr uint32_t RecordPosition(uint32_t index) {
  return static_cast<uint32_t>(kHeaderSize + kRecordSize * index);
}

inline constexpr int32_t kDeletedSeqNo = -1;
// Attribute bits of a file added from memory: "archive".
inline constexpr uint32_t kArchiveAttrib = 0x20;

}  // namespace pack::index_format

// Data split files ("pkg001.pkg", "pkg002.pkg", ...): stored streams laid end to end with no
// header, trailer or separator; an index record locates one stream by (splitNo, dataOffset,
// storedSize). Also the caps every record read from disk or the network is held to before any
// byte is allocated or read.
#pragma once

#include <cstdint>

namespace pack::split_file_format {

// New data goes to the first split holding fewer stored bytes than this (not 10 MiB).
inline constexpr uint32_t kSplitFillLimit = 10240000;

// Largest uncompressed entry the pack stores or reads back, and the largest stored stream
// (incompressible data grows by a few bytes per 64 KiB).
inline constexpr uint32_t kMaxEntrySize = 1u << 30;
inline constexpr uint32_t kMaxStoredSize = kMaxEntrySize + kMaxEntrySize / 16;
// A stream cannot unpack to more than this many bytes per stored byte: a length symbol of at
// least one bit yields at most 258 bytes. Records claiming more are damaged.
inline constexpr uint64_t kMaxExpansion = 258 * 8;
// Largest split number a record may name; keeps the "%03d" file names sane.
inline constexpr int32_t kMaxSplitNo = 99999;

// True when a stream of `storedSize` bytes within the caps can yield `size` bytes.
inline constexpr bool SizeFitsStream(uint32_t size, uint64_t storedSize) {
  return storedSize <= kMaxStoredSize && size <= kMaxEntrySize &&
         size <= storedSize * kMaxExpansion;
}

}  // namespace pack::split_file_format

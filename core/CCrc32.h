// CRC-32C (Castagnoli) of buffers and files: the checksum of every file list entry, pack entry
// and delete list. Not the CRC-32 of zlib and ZIP.
//
// The computation runs on the fastest path this CPU offers (core/crc32c/Crc32c.h), chosen once,
// at the first construction, by whichever thread gets there first; every path gives the same
// result. The object holds no state: any number of instances may be used from any threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

class CCrc32 {
 public:
  static constexpr int kFileOk = 0;
  // The file could not be opened or read; the output was left as it was.
  static constexpr int kFileUnreadable = 23;
  // Size of the buffer a file is streamed through.
  static constexpr size_t kFileChunk = 256 * 1024;

  CCrc32();
  virtual ~CCrc32() = default;

  // CRC-32C of `length` bytes at `data` (null allowed when `length` is 0); 0 for no bytes.
  uint32_t Crc32cBuffer(const void* data, size_t length) const;

  // Stores the CRC-32C of the whole file at game path `path` (resolved ignoring letter case)
  // in `*crc` and returns kFileOk. An empty path returns kFileOk and leaves `*crc` alone; a
  // file that cannot be opened or read returns kFileUnreadable and leaves `*crc` alone. The
  // file is read through one buffer of kFileChunk bytes, so memory use does not grow with it.
  int Crc32cFile(std::string_view path, uint32_t* crc) const;
};

}  // namespace core

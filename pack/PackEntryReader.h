// PackEntryReader: reads pack entries back to their CRC-32C with split file handles and buffers
// of its own, so that several threads can check one pack at once (one reader per thread).
//
// Input: a PkgFileInfo (a record of the pack the reader was made from). The reader holds the
// record to the split file's real size before it allocates or reads a byte (as PackCtrl does)
// and decodes the stream whole. The CRC is PackCtrl::FileCrcGet's (which uses a reader): the
// CRC-32C of the entry's `size` bytes, bytes that could not be decoded counted as zeros; 0 when the
// record's sizes are impossible or memory ran out. Nothing is posted: the status says what PackCtrl
// would have said (Message), so the caller can say it in its own order.
//
// Ownership: the reader keeps the split file names of the pack it was made from, one open split
// file and two buffers that grow to the largest entry read (never shrink). Thread-safety: a
// reader is used by one thread at a time; readers made from one pack may run on different
// threads while that pack's split list and records do not change (the split files may grow).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pack/PackCtrl.h"
#include "pack/PkgFileInfo.h"
#include "platform/ByteBuffer.h"
#include "platform/File.h"

namespace pack {

class PackEntryReader {
 public:
  enum class Status {
    kOk,          // exactly `size` bytes decoded
    kOutOfRange,  // sizes no stream can have, or a stream beyond its split file's end
    kNoData,      // deleted, no such split, or the split file cannot be opened
    kUnreadable,  // reading the stream failed
    kCorrupt,     // the stream does not decode
    kWrongSize,   // the stream decodes to fewer bytes than the record's size
    kNoMemory,
  };
  struct Checksum {
    Status status = Status::kNoData;
    uint32_t crc = 0;
  };

  // Takes the split file names of `pack` as they are now; `pack` is not used afterwards. With
  // `onlySplit` (1-based) only that split's name: a reader for one entry names one file, not
  // each of the pack's splits (entries of other splits have no data).
  explicit PackEntryReader(const PackCtrl& pack, int32_t onlySplit = 0);
  PackEntryReader(const PackEntryReader&) = delete;
  PackEntryReader& operator=(const PackEntryReader&) = delete;

  Checksum EntryCrc(const PkgFileInfo& entry);

  // The diagnostic PackCtrl posts for `status` of `entry`; empty when it posts none.
  static std::u16string Message(Status status, const PkgFileInfo& entry);

 private:
  // Opens the entry's split (kept open for the next entry of the same split) and holds the
  // record to the file's size.
  Status Open(const PkgFileInfo& entry);
  static bool Reserve(platform::ByteBuffer* buffer, uint64_t wanted);

  std::vector<std::string> m_splitNames;  // index splitNo - 1
  platform::File m_file;
  int32_t m_fileSplitNo = 0;  // the split m_file holds, or 0
  int64_t m_fileSize = -1;
  platform::ByteBuffer m_stream;
  platform::ByteBuffer m_bytes;
};

}  // namespace pack

// PackageReader: one single-file package held in memory (PackageFormat.h), checked and decoded
// without a pack controller. The patch session's decode workers, the pack's package reads and
// the tools use it.
//
// Input: `length` bytes at `bytes`, the package as received or read (bytes past the record's
// storedSize are ignored). The reader parses the 292-byte header and the 592-byte record at
// construction and keeps a pointer to the bytes, not a copy: they must outlive it, unchanged but
// for Decode's deciphering. Packages come from the network, so nothing in the record is trusted:
// Check holds storedSize to the real length and size to what the stream can produce, the caps
// and the caller's capacity, before the caller allocates anything; Decode repeats the checks
// against its own capacity, never writes past it and never reads past storedSize. Nothing is
// allocated or posted: a Status names the failure and Message() gives the text the pack has
// always reported for it.
//
// Thread-safety: a value; one thread at a time per reader, readers of different bytes at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/PkgFileInfo.h"

namespace pack {

// Takes the decoded bytes piece by piece in the pass that takes their CRC-32C, while each
// piece is still in cache (the decode workers' SHA-256). Called on Decode's thread, in order,
// only once the stream decoded to exactly `size` bytes.
class DecodedBytesObserver {
 public:
  virtual void Piece(const uint8_t* bytes, size_t length) = 0;

 protected:
  ~DecodedBytesObserver() = default;
};

class PackageReader {
 public:
  enum class Status {
    kOk,
    kTooShort,        // fewer bytes than a header and a record
    kCrcMismatch,     // the record's CRC-32C is not the one expected
    kLengthMismatch,  // storedSize below the stream's offset or past the package's length
    kSizeRefused,     // size beyond the stream's reach, the caps or the caller's capacity
    kBadStream,       // the stream does not decode
    kWrongSize,       // the stream decodes to more or fewer bytes than size
  };

  // What Decode found. `crc` and `storedStreamLength` are set only with kOk.
  struct Decoded {
    Status status = Status::kOk;
    uint32_t crc = 0;  // CRC-32C of the `size` bytes written
    // StreamLength() when the (deciphered) stream ends with its trailer exactly at storedSize,
    // so a data split can hold it as it is: its header, deflate data and Adler-32 were all
    // proved on these bytes. 0 otherwise.
    uint32_t storedStreamLength = 0;
  };

  PackageReader(uint8_t* bytes, size_t length);

  // The record's checks in order, the first failing one reported: kTooShort, kCrcMismatch
  // (`expectedCrc` 0 accepts any), kLengthMismatch, kSizeRefused (`capacity` is the most the
  // caller will take).
  Status Check(uint32_t expectedCrc, uint32_t capacity) const;
  // The same checks for a record read from the first bytes of a package `packageLength` long
  // whose stream is not in memory yet (a package file).
  static Status RecordCheck(const PkgFileInfo& record, uint64_t packageLength, uint32_t expectedCrc,
                            uint32_t capacity);

  // Check(expectedCrc, capacity), then deciphers the stream in place with `password` (null: the
  // stream is plain), decodes it into `dest` (`capacity` bytes; null with 0) and proves the
  // result: a stream header the codec accepts, the stream's own trailer and exactly `size`
  // bytes. On a failure past the checks `dest` holds what was decoded. `observer` (may be null)
  // sees the `size` bytes written, on success only.
  Decoded Decode(uint32_t expectedCrc, const char* password, uint8_t* dest, uint32_t capacity,
                 DecodedBytesObserver* observer = nullptr);

  // Valid when the bytes hold a whole header and record (Check is not kTooShort).
  const uint8_t* Header() const { return m_bytes; }
  const PkgFileInfo& Record() const { return m_record; }
  // The stream's bytes; valid after a Check passed.
  const uint8_t* Stream() const;
  uint32_t StreamLength() const;

  // The message the pack posts for `status` of a package file `packageName` ("_x.dds") whose
  // record is `record`; empty for the statuses that have never had one.
  static std::u16string Message(Status status, const PkgFileInfo& record,
                                const char16_t* packageName);

 private:
  uint8_t* m_bytes;
  size_t m_length;
  PkgFileInfo m_record;
};

}  // namespace pack

// PkgFileInfo: one pack entry, the in-memory form of a 592-byte index record (IndexFormat.h).
//
// RecordDecode and RecordEncode convert between the two, field for field; the reserved words
// at offsets 20, 28 and 588 are not carried. Names longer than their 260-byte field lose
// their tail (FileAdd refuses such names, so only foreign records can meet it). EntryKey
// builds the lookup key of an entry. A new PkgFileInfo has every number zero and both texts
// empty. Plain data owned by the controller's entry list; no thread-safety of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/NedAllocatedObject.h"
#include "core/PathKeyBuffer.h"
#include "core/Tinystr.h"
#include "pack/IndexFormat.h"

namespace pack {

struct PkgFileInfo : core::NedAllocatedObject {
  int32_t seqNo = 0;  // kDeletedSeqNo marks a deleted entry
  uint32_t dataOffset = 0;
  uint32_t recordOffset = 0;
  uint32_t storedSize = 0;
  uint32_t crc = 0;  // CRC-32C of the uncompressed bytes
  uint32_t attrib = 0;
  int64_t timeCreate = 0;  // seconds since 1970-01-01 UTC
  int64_t timeAccess = 0;
  int64_t timeWrite = 0;
  uint32_t size = 0;
  std::string name;  // 8-bit text, no folder
  std::string dir;   // 8-bit text, lower case, "\"-separated, trailing "\"
  uint32_t reserved = 0;
  int32_t splitNo = 0;  // 1-based; below 1: no data

  bool IsDeleted() const { return seqNo < 0; }
};

using RecordBytes = uint8_t[index_format::kRecordSize];

// Reads every carried field of `record` into `entry`.
void RecordDecode(const uint8_t* record, PkgFileInfo* entry);
// Writes the 592 bytes of `entry`'s record (reserved words zero) to `record`.
void RecordEncode(const PkgFileInfo& entry, uint8_t* record);

// The entry's lookup key: dir then name, each converted to UTF-16, then PathNormalize'd.
core::Tinystr EntryKey(const PkgFileInfo& entry);

// The same key, made without allocating for entries whose texts are ASCII (all FileAdd
// writes): the index of 20,000 entries is keyed at every start. Text() stays valid while the
// buffer lives.
class EntryKeyBuffer {
 public:
  explicit EntryKeyBuffer(const PkgFileInfo& entry) : m_key(Widen(entry)) {}
  EntryKeyBuffer(const EntryKeyBuffer&) = delete;
  EntryKeyBuffer& operator=(const EntryKeyBuffer&) = delete;

  const char16_t* Text() const { return m_key.Text(); }

 private:
  std::u16string_view Widen(const PkgFileInfo& entry);

  char16_t m_ascii[2 * index_format::kTextFieldSize];
  std::u16string m_other;  // dir and name with a byte past ASCII
  core::PathKeyBuffer m_key;
};

}  // namespace pack

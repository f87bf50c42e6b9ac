// A package is a 292-byte index header, one 592-byte index record and one stored stream from
// offset 884 to storedSize (PackageFormat.h). Of the record, crc and size describe the unpacked
// file, storedSize is the length of the whole package and name serves in messages. The stream
// is enciphered with the PKWARE stream cipher when the package was made with a password
// (PackageCipherRule.h says which); PackageBuild writes the same layout.
#include "pack/PackageReader.h"

#include <algorithm>

#include "core/CCrc32.h"
#include "core/PkStreamCipher.h"
#include "core/WideFormat.h"
#include "core/crc32c/Crc32c.h"
#include "pack/PackageFormat.h"
#include "pack/SplitFileFormat.h"
#include "pack/codec/StreamCodec.h"

namespace pack {
namespace {

namespace pf = package_format;
namespace sff = split_file_format;

// A piece the CRC leaves in the first level caches for the observer.
constexpr size_t kObservedPiece = size_t{16} << 10;

uint32_t ObservedCrc(const uint8_t* bytes, size_t length, DecodedBytesObserver* observer) {
  uint32_t crc = 0;
  for (size_t at = 0; at < length; at += kObservedPiece) {
    const size_t piece = std::min(kObservedPiece, length - at);
    crc = core::crc32c::Extend(crc, bytes + at, piece);
    observer->Piece(bytes + at, piece);
  }
  return crc;
}

}  // namespace

PackageReader::PackageReader(uint8_t* bytes, size_t length)
    : m_bytes(bytes), m_length(bytes != nullptr ? length : 0) {
  if (m_length >= pf::kStreamOffset) RecordDecode(m_bytes + pf::kRecordOffset, &m_record);
}

PackageReader::Status PackageReader::Check(uint32_t expectedCrc, uint32_t capacity) const {
  return RecordCheck(m_record, m_length, expectedCrc, capacity);
}

PackageReader::Status PackageReader::RecordCheck(const PkgFileInfo& record, uint64_t packageLength,
                                                 uint32_t expectedCrc, uint32_t capacity) {
  if (packageLength < pf::kStreamOffset) return Status::kTooShort;
  if (expectedCrc != 0 && expectedCrc != record.crc) return Status::kCrcMismatch;
  if (record.storedSize < pf::kStreamOffset || packageLength < record.storedSize) {
    return Status::kLengthMismatch;
  }
  const uint32_t streamLength = record.storedSize - static_cast<uint32_t>(pf::kStreamOffset);
  if (!sff::SizeFitsStream(record.size, streamLength) || record.size > capacity) {
    return Status::kSizeRefused;
  }
  return Status::kOk;
}

const uint8_t* PackageReader::Stream() const {
  return m_bytes + pf::kStreamOffset;
}

uint32_t PackageReader::StreamLength() const {
  return m_record.storedSize - static_cast<uint32_t>(pf::kStreamOffset);
}

PackageReader::Decoded PackageReader::Decode(uint32_t expectedCrc, const char* password,
                                             uint8_t* dest, uint32_t capacity,
                                             DecodedBytesObserver* observer) {
  Decoded result;
  if (dest == nullptr) capacity = 0;
  result.status = Check(expectedCrc, capacity);
  if (result.status != Status::kOk) return result;
  uint8_t* stream = m_bytes + pf::kStreamOffset;
  const uint32_t streamLength = StreamLength();
  if (password != nullptr) {
    core::PkStreamCipher().Process(password, stream, static_cast<int32_t>(streamLength),
                                   core::PkStreamCipher::kDecipherInPlace);
  }
  // The codec checks the stream's header (StreamHeaderAccepted) and trailer.
  uint8_t none = 0;  // the codec wants somewhere to write even when nothing is wanted
  size_t produced = capacity;
  size_t used = 0;
  const int rc = StreamDecompress(dest ? dest : &none, &produced, stream, streamLength, &used);
  if (rc == kStreamBufferTooSmall || (rc == kStreamOk && produced != m_record.size)) {
    result.status = Status::kWrongSize;
    return result;
  }
  if (rc != kStreamOk) {
    result.status = Status::kBadStream;
    return result;
  }
  result.crc = observer != nullptr ? ObservedCrc(dest, m_record.size, observer)
                                   : core::CCrc32().Crc32cBuffer(dest, m_record.size);
  if (used == streamLength) result.storedStreamLength = streamLength;
  return result;
}

std::u16string PackageReader::Message(Status status, const PkgFileInfo& record,
                                      const char16_t* packageName) {
  switch (status) {
    case Status::kLengthMismatch:
      return core::FormatString(u"%s package length %u does not match its file", packageName,
                                record.storedSize);
    case Status::kSizeRefused:
      return core::FormatString(u"%s package size %u refused", packageName, record.size);
    case Status::kBadStream:
    case Status::kWrongSize:
      return core::FormatString(u"%s File Decompress to mem Error\n", record.name);
    case Status::kOk:
    case Status::kTooShort:
    case Status::kCrcMismatch:
      break;
  }
  return {};
}

}  // namespace pack

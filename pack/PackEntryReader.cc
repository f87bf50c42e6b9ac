// Reading an entry back step by step (sizes, split, range, read, decode); PackCtrl::FileCrcGet
// reads through a reader too, so a check on worker threads decides and reports exactly as one
// on the controller.
#include "pack/PackEntryReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/Tinystr.h"
#include "core/crc32c/Crc32c.h"
#include "pack/SplitFileFormat.h"
#include "pack/codec/StreamCodec.h"

namespace pack {
namespace {

namespace sff = split_file_format;

// CRC-32C of `count` zero bytes, without a buffer of that size.
uint32_t ZerosCrc(uint32_t crc, uint64_t count) {
  static const uint8_t kZeros[64 * 1024] = {};
  while (count > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count, sizeof kZeros));
    crc = core::crc32c::Extend(crc, kZeros, step);
    count -= step;
  }
  return crc;
}

}  // namespace

PackEntryReader::PackEntryReader(const PackCtrl& pack, int32_t onlySplit) {
  const int32_t count = pack.Splits().Count();
  m_splitNames.resize(static_cast<size_t>(std::max(count, 0)));
  for (int32_t splitNo = 1; splitNo <= count; ++splitNo) {
    if (onlySplit == 0 || splitNo == onlySplit) {
      m_splitNames[static_cast<size_t>(splitNo - 1)] = pack.SplitFileName(splitNo);
    }
  }
}

PackEntryReader::Status PackEntryReader::Open(const PkgFileInfo& entry) {
  if (entry.IsDeleted() || entry.splitNo < 1 ||
      static_cast<size_t>(entry.splitNo) > m_splitNames.size()) {
    return Status::kNoData;
  }
  // Entries of one split usually follow each other: its file stays open between them.
  if (!m_file.IsOpen() || m_fileSplitNo != entry.splitNo) {
    m_file = platform::File::Open(m_splitNames[entry.splitNo - 1], platform::File::Mode::kRead);
    m_fileSplitNo = m_file.IsOpen() ? entry.splitNo : 0;
    m_fileSize = m_file.IsOpen() ? m_file.Size() : -1;
  }
  if (!m_file.IsOpen()) return Status::kNoData;
  const uint64_t streamEnd = uint64_t{entry.dataOffset} + entry.storedSize;
  if (m_fileSize < 0 || streamEnd > static_cast<uint64_t>(m_fileSize)) {
    // The file may have grown since it was opened: look once more before refusing.
    m_fileSize = m_file.Size();
    if (m_fileSize < 0 || streamEnd > static_cast<uint64_t>(m_fileSize)) return Status::kOutOfRange;
  }
  return Status::kOk;
}

// Grows `*buffer` to at least `wanted` bytes (half as much again, so a run of slowly growing
// entries does not reallocate each time). The contents are not kept and not cleared; a large
// buffer comes backed by huge pages (platform/ByteBuffer.h).
bool PackEntryReader::Reserve(platform::ByteBuffer* buffer, uint64_t wanted) {
  if (buffer->size() >= wanted) return true;
  platform::ByteBuffer().swap(*buffer);
  try {
    buffer->resize(std::max<uint64_t>(wanted + wanted / 2, 1));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

PackEntryReader::Checksum PackEntryReader::EntryCrc(const PkgFileInfo& entry) {
  Checksum result;
  // Sizes no stream can have are refused before anything is opened or allocated.
  if (!sff::SizeFitsStream(entry.size, entry.storedSize)) {
    result.status = Status::kOutOfRange;
    return result;
  }
  result.status = Open(entry);
  if (result.status != Status::kOk) {
    result.crc = ZerosCrc(0, entry.size);
    return result;
  }
  if (!Reserve(&m_stream, entry.storedSize) || !Reserve(&m_bytes, entry.size)) {
    result.status = Status::kNoMemory;
    return result;
  }
  if (m_file.ReadAt(m_stream.data(), entry.storedSize, entry.dataOffset) !=
      static_cast<int64_t>(entry.storedSize)) {
    result.status = Status::kUnreadable;
    result.crc = ZerosCrc(0, entry.size);
    return result;
  }
  size_t produced = entry.size;
  const int rc = StreamDecompress(m_bytes.data(), &produced, m_stream.data(), entry.storedSize);
  // What a damaged stream left undecoded counts as zeros, as in a fresh zeroed buffer.
  produced = std::min<size_t>(produced, entry.size);
  result.crc = core::crc32c::Extend(0, m_bytes.data(), produced);
  result.crc = ZerosCrc(result.crc, entry.size - produced);
  if (rc != kStreamOk) {
    result.status = Status::kCorrupt;
  } else if (produced != entry.size) {
    result.status = Status::kWrongSize;
  }
  return result;
}

std::u16string PackEntryReader::Message(Status status, const PkgFileInfo& entry) {
  switch (status) {
    case Status::kOutOfRange:
      return core::FormatString(u"%s record does not fit split %d", entry.name, entry.splitNo);
    case Status::kCorrupt:
      return core::FormatString(u"%s File Decompress to mem Error\n", entry.name);
    case Status::kNoMemory:
      return u"Failed Allocating Memory in PackCtrl::CompressionBufSizeSet()";
    default:
      return {};
  }
}

}  // namespace pack

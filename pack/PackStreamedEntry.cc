// A streamed add writes the stream where FileAdd would append it, piece by piece, and records
// it only at the finish; the record goes through the same batch and data sync as every add's
// (PackRecords.cc), so the stream's bytes reach the disk before the record does.
#include <cerrno>
#include <limits>

#include "pack/PackCtrl.h"
#include "pack/SplitFileFormat.h"

namespace pack {

bool PackCtrl::EntryStreamBegin() {
  EntryStreamAbandon();
  const int32_t splitNo = SplitSelect();
  if (splitNo == 0 || !AppendFileOpen(splitNo)) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  m_streamSplitNo = splitNo;
  m_streamStart = m_writePos;
  m_streamWritten = 0;
  return true;
}

bool PackCtrl::EntryStreamWrite(const uint8_t* bytes, size_t length) {
  if (m_streamSplitNo == 0 || m_appendSplitNo != m_streamSplitNo) {
    errno = EBADF;
    return false;
  }
  // The stream must fit a record's stored size and the split's 32-bit offsets.
  const uint64_t end = m_streamStart + m_streamWritten + length;
  if (m_streamWritten + length > split_file_format::kMaxStoredSize ||
      end > std::numeric_limits<uint32_t>::max()) {
    MessageFormat(u"%s can't write", SplitPath(m_streamSplitNo));
    EntryStreamAbandon();
    errno = EFBIG;
    return false;
  }
  if (!m_appendFile.WriteAllAt(bytes, length, m_streamStart + m_streamWritten)) {
    const int error = errno;
    MessageFormat(u"%s can't write", SplitPath(m_streamSplitNo));
    EntryStreamAbandon();
    errno = error;
    return false;
  }
  m_streamWritten += length;
  m_appendUnsynced = true;
  return true;
}

bool PackCtrl::EntryStreamFinish(uint32_t length, uint32_t crc, uint32_t streamLength,
                                 const char16_t* path, int64_t time) {
  if (m_streamSplitNo == 0 || m_appendSplitNo != m_streamSplitNo ||
      streamLength > m_streamWritten) {
    EntryStreamAbandon();
    errno = EINVAL;
    return false;
  }
  if (!EntryAdmit(path, length, false)) {
    const int error = errno;
    EntryStreamAbandon();
    errno = error;
    return false;
  }
  if (m_streamWritten > streamLength && !m_appendFile.Truncate(m_streamStart + streamLength)) {
    const int error = errno;
    EntryStreamAbandon();
    errno = error;
    return false;
  }
  const int32_t splitNo = m_streamSplitNo;
  m_streamSplitNo = 0;
  m_writePos = m_streamStart;
  return EntryRecord(splitNo, length, crc, streamLength, path, time);
}

void PackCtrl::EntryStreamAbandon() {
  if (m_streamSplitNo == 0) return;
  if (m_appendSplitNo == m_streamSplitNo) m_appendFile.Truncate(m_streamStart);
  m_streamSplitNo = 0;
}

}  // namespace pack

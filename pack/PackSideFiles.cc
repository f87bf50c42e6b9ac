// The two small files beside the index: the split list and the key block.
//
// Split list "pkg.sp": one 12-byte record per data split file in split order: splitNo
// (1-based, its position), storedBytes (every stored byte ever appended to the split) and
// dirty (1 once one of its entries was removed); little-endian (SplitListFormat.h). A read
// takes every whole record, up to kMaxSplitNo of them.
//
// Key block "pkg.pkg": the 261-byte block (a has-password byte, then a 260-byte password
// field; all zero in the launcher) enciphered with the PKWARE stream cipher keyed by the
// deployment's pack block key (KeyBlockFormat.h).
//
// Both are rewritten with every flush of records and every save. They are overwritten in place and
// then cut to length, never truncated first, so a crash mid-write cannot leave them empty: an empty
// split list would cost every entry in the next pack check. A split list whose length changed is
// flushed to the disk at once (once per new split), so that a power cut cannot leave it zeroed.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "core/Deployment.h"
#include "core/PkStreamCipher.h"
#include "pack/ByteOrder.h"
#include "pack/PackCtrl.h"
#include "pack/SplitFileFormat.h"
#include "pack/SplitListFormat.h"

namespace pack {
namespace {

namespace fmt = split_list_format;

constexpr const char16_t* kSplitListPattern = u"%s\\%s.sp";
constexpr const char16_t* kKeyBlockPattern = u"%s\\%s.pkg";

// Replaces the file's contents with `size` bytes without a moment in which it is empty.
bool Overwrite(platform::File& file, const uint8_t* data, size_t size) {
  return file.WriteAllAt(data, size, 0) && file.Truncate(size);
}

}  // namespace

void PackCtrl::SplitListRead() {
  const core::Tinystr path = PackFilePath(kSplitListPattern);
  platform::File file = platform::File::Open(Narrow(path), platform::File::Mode::kRead);
  if (!file.IsOpen()) {
    MessageFormat(u"%s can't open", path);
    return;
  }
  core::DeleteAll(m_splits);
  uint8_t record[fmt::kRecordSize];
  uint64_t position = 0;
  while (m_splits.Count() < split_file_format::kMaxSplitNo &&
         file.ReadAt(record, sizeof record, position) == static_cast<int64_t>(sizeof record)) {
    PkgSplitInfo* split = new PkgSplitInfo;
    if (split == nullptr) return;
    split->splitNo = static_cast<int32_t>(LoadLe32(record + fmt::kSplitNoOffset));
    split->storedBytes = LoadLe32(record + fmt::kStoredBytesOffset);
    split->dirty = LoadLe32(record + fmt::kDirtyOffset);
    if (!m_splits.Append(split)) {
      delete split;
      return;
    }
    position += sizeof record;
  }
}

void PackCtrl::SplitListWrite() {
  const core::Tinystr path = PackFilePath(kSplitListPattern);
  std::vector<uint8_t> bytes(static_cast<size_t>(m_splits.Count()) * fmt::kRecordSize);
  for (int32_t i = 0; i < m_splits.Count(); ++i) {
    uint8_t* record = bytes.data() + static_cast<size_t>(i) * fmt::kRecordSize;
    StoreLe32(record + fmt::kSplitNoOffset, static_cast<uint32_t>(m_splits[i]->splitNo));
    StoreLe32(record + fmt::kStoredBytesOffset, m_splits[i]->storedBytes);
    StoreLe32(record + fmt::kDirtyOffset, m_splits[i]->dirty);
  }
  platform::File file = platform::File::Open(Narrow(path), platform::File::Mode::kReadWrite);
  const int64_t before = file.IsOpen() ? file.Size() : -1;
  if (!file.IsOpen() || !Overwrite(file, bytes.data(), bytes.size())) {
    MessageFormat(u"%s can't open", path);
    return;
  }
  // A list of another length may reach the disk as its new length before its bytes do, which
  // would read back as zeroed records; an overwrite in place reads back old or new.
  if (before != static_cast<int64_t>(bytes.size())) file.DataSync();
}

void PackCtrl::KeyBlockWrite() {
  const core::Tinystr path = PackFilePath(kKeyBlockPattern);
  platform::File file = platform::File::Open(Narrow(path), platform::File::Mode::kReadWrite);
  if (!file.IsOpen()) return;
  uint8_t block[key_block_format::kBlockSize];
  std::copy(std::begin(m_keyBlock), std::end(m_keyBlock), block);
  core::PkStreamCipher cipher;
  cipher.Process(core::Deployment().packBlockKey.c_str(), block, sizeof block,
                 core::PkStreamCipher::kEncipherInPlace);
  Overwrite(file, block, sizeof block);
}

}  // namespace pack

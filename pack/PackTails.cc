// Finding and cutting data split bytes that no index record accounts for.
//
// The pack is written in this order: a file's stream is appended to its split first, then its
// record goes to the index with the next batch of records or the next save (before the index
// exists, the whole index is written at the end of the session). A process killed between the two
// leaves stream bytes past the last recorded stream; the next append would start behind them and
// they would stay as lost space, with an index that disagrees with its data file. Cutting the split
// back to the end of its last recorded stream restores agreement; the file those bytes belonged to
// is simply fetched again.
#include <algorithm>

#include "pack/PackCtrl.h"
#include "pack/SplitFileFormat.h"
#include "platform/FileSystem.h"

namespace pack {

std::vector<PackCtrl::DataTail> PackCtrl::DataTails() {
  std::vector<DataTail> tails;
  const int32_t listed = m_splits.Count();
  // A stream that ends past its split's end accounts for none of its bytes (a split cut short):
  // what is left of it is a tail too.
  std::vector<int64_t> sizes(static_cast<size_t>(listed) + 1, -1);
  for (int32_t n = 1; n <= listed; ++n) {
    const platform::PathInfo info = platform::GetPathInfo(Narrow(SplitPath(n)));
    if (info.kind == platform::PathKind::kFile) sizes[n] = static_cast<int64_t>(info.size);
  }
  std::vector<uint64_t> ends(static_cast<size_t>(listed) + 1, 0);
  for (const PkgFileInfo* entry : m_entries) {
    if (entry->splitNo < 1 || entry->splitNo > listed) continue;
    const uint64_t streamEnd = uint64_t{entry->dataOffset} + entry->storedSize;
    const int64_t size = sizes[static_cast<size_t>(entry->splitNo)];
    if (size < 0 || streamEnd > static_cast<uint64_t>(size)) continue;
    uint64_t& end = ends[static_cast<size_t>(entry->splitNo)];
    end = std::max(end, streamEnd);
  }
  for (int32_t n = 1; n <= split_file_format::kMaxSplitNo; ++n) {
    int64_t size = n <= listed ? sizes[static_cast<size_t>(n)] : -1;
    if (n > listed) {
      const platform::PathInfo info = platform::GetPathInfo(Narrow(SplitPath(n)));
      if (info.kind != platform::PathKind::kFile) break;
      size = static_cast<int64_t>(info.size);
    }
    if (size < 0) continue;
    const uint64_t recorded = n <= listed ? ends[static_cast<size_t>(n)] : 0;
    if (static_cast<uint64_t>(size) > recorded) {
      tails.push_back({n, recorded, static_cast<uint64_t>(size)});
    }
  }
  return tails;
}

std::vector<PackCtrl::DataTail> PackCtrl::DataTailsCut() {
  IndexLoad();
  return TailsCut();
}

std::vector<PackCtrl::DataTail> PackCtrl::TailsCut() {
  std::vector<DataTail> cut;
  for (const DataTail& tail : DataTails()) {
    const core::Tinystr path = SplitPath(tail.splitNo);
    platform::File split = platform::File::Open(Narrow(path), platform::File::Mode::kReadWrite);
    if (split.IsOpen() && split.Truncate(tail.recorded) && split.Sync()) {
      cut.push_back(tail);
    } else {
      MessageFormat(u"%s can't be cut back to %d bytes", path, static_cast<int64_t>(tail.recorded));
    }
  }
  return cut;
}

}  // namespace pack

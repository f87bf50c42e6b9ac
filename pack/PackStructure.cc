// The pack's structure checked from the index and file sizes alone, and mended.
//
// What a power cut or another program can leave, and how each shows without a data byte read:
// - a torn index tail: the index's length is not the header plus whole records (a load ignores
//   the partial record, so its file is missing from the pack);
// - a torn record: a live record without a name, with a stored size of 0, a split number outside
//   1..kMaxSplitNo or sizes no stream can have; a batch of records written in place without a
//   flush can reach the disk in part, its pages zeroed or old;
// - a record outside its split: its stream ends past the end of its split file, or the file is
//   gone (a split cut short);
// - a damaged split list: a record whose splitNo is not its position or whose dirty word is
//   neither 0 nor 1, fewer records than the highest split a record names, stored bytes below the
//   end of a stream the index places there, a length that is no whole number of records, or no
//   list beside records.
//
// The mend changes only what is wrong. The split list is rebuilt from the index: one record per
// split up to the highest one a sound record names, its stored bytes the end of the last stream
// placed there, dirty when a deleted record names it or its streams leave a gap. A faulty record
// is marked deleted, so the compare finds its file missing and fetches it again.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/SplitFileFormat.h"
#include "pack/SplitListFormat.h"
#include "platform/FileSystem.h"

namespace pack {
namespace {

namespace sff = split_file_format;

constexpr const char16_t* kIndexPattern = u"%s\\%s.idx";
constexpr const char16_t* kSplitListPattern = u"%s\\%s.sp";

bool RecordTorn(const PkgFileInfo& entry) {
  return entry.name.empty() || entry.storedSize == 0 || entry.splitNo < 1 ||
         entry.splitNo > sff::kMaxSplitNo || !sff::SizeFitsStream(entry.size, entry.storedSize);
}

}  // namespace

// What the index says of each split, from its sound records (live ones that are not faulty, and
// deleted ones whose stream lies inside their split file).
struct PackCtrl::StructureScan {
  struct SplitUse {
    uint64_t end = 0;        // the end of the last stream placed in the split
    uint64_t liveBytes = 0;  // the stored bytes of its live records
    bool deleted = false;    // a deleted record names it
  };
  std::vector<StructureFault> faults;  // the record faults, in entry order
  std::vector<SplitUse> splits;        // [splitNo]; [0] unused; up to the highest split named
};

PackCtrl::StructureScan PackCtrl::ScanStructure() {
  StructureScan scan;
  std::unordered_map<int32_t, int64_t> sizes;  // each split file looked up once; -1: none
  const auto sizeOf = [this, &sizes](int32_t splitNo) {
    const auto [at, added] = sizes.try_emplace(splitNo, -1);
    if (added) {
      const platform::PathInfo info = platform::GetPathInfo(Narrow(SplitPath(splitNo)));
      if (info.kind == platform::PathKind::kFile) at->second = static_cast<int64_t>(info.size);
    }
    return at->second;
  };
  for (int32_t i = 0; i < m_entries.Count(); ++i) {
    const PkgFileInfo& entry = *m_entries[i];
    const bool torn = RecordTorn(entry);
    const int64_t end = static_cast<int64_t>(uint64_t{entry.dataOffset} + entry.storedSize);
    const int64_t size = torn ? -1 : sizeOf(entry.splitNo);
    const bool outside = !torn && end > size;
    if (!entry.IsDeleted() && (torn || outside)) {
      StructureFault fault;
      fault.kind =
          torn ? StructureFault::Kind::kRecordTorn : StructureFault::Kind::kRecordOutsideSplit;
      fault.entry = i;
      fault.key = core::ToNarrow(EntryKeyBuffer(entry).Text());
      fault.splitNo = entry.splitNo;
      fault.needed = end;
      fault.actual = size;
      scan.faults.push_back(std::move(fault));
      continue;
    }
    if (torn || outside) continue;  // a deleted record of no use to anyone
    if (scan.splits.size() <= static_cast<size_t>(entry.splitNo)) {
      scan.splits.resize(static_cast<size_t>(entry.splitNo) + 1);
    }
    StructureScan::SplitUse& use = scan.splits[static_cast<size_t>(entry.splitNo)];
    use.end = std::max(use.end, static_cast<uint64_t>(end));
    if (entry.IsDeleted()) {
      use.deleted = true;
    } else {
      use.liveBytes += entry.storedSize;
    }
  }
  return scan;
}

std::string PackCtrl::SplitListDisagreement(const StructureScan& scan) const {
  const int32_t named = scan.splits.empty() ? 0 : static_cast<int32_t>(scan.splits.size()) - 1;
  const platform::PathInfo list = platform::GetPathInfo(Narrow(PackFilePath(kSplitListPattern)));
  if (list.kind != platform::PathKind::kFile) {
    return named > 0 ? "missing, the index names " + std::to_string(named) + " splits" : "";
  }
  if (list.size % split_list_format::kRecordSize != 0) {
    return std::to_string(list.size) + " bytes, no whole number of records";
  }
  if (m_splits.Count() < named) {
    return std::to_string(m_splits.Count()) + " records, the index names " + std::to_string(named) +
           " splits";
  }
  for (int32_t n = 1; n <= m_splits.Count(); ++n) {
    const PkgSplitInfo& split = *m_splits[n - 1];
    const std::string record = "record " + std::to_string(n);
    if (split.splitNo != n) return record + " has splitNo " + std::to_string(split.splitNo);
    if (split.dirty > 1) return record + " has dirty word " + std::to_string(split.dirty);
    const uint64_t end = n <= named ? scan.splits[static_cast<size_t>(n)].end : 0;
    if (split.storedBytes < end) {
      return record + " counts " + std::to_string(split.storedBytes) +
             " stored bytes, its streams end at " + std::to_string(end);
    }
  }
  return "";
}

std::vector<StructureFault> PackCtrl::StructureFaults() {
  const StructureScan scan = ScanStructure();
  std::vector<StructureFault> faults;
  const platform::PathInfo index = platform::GetPathInfo(Narrow(PackFilePath(kIndexPattern)));
  if (index.kind == platform::PathKind::kFile &&
      (index.size < index_format::kHeaderSize ||
       (index.size - index_format::kHeaderSize) % index_format::kRecordSize != 0)) {
    StructureFault fault;
    fault.kind = StructureFault::Kind::kIndexTornTail;
    fault.actual = static_cast<int64_t>(index.size);
    faults.push_back(std::move(fault));
  }
  faults.insert(faults.end(), scan.faults.begin(), scan.faults.end());
  if (std::string detail = SplitListDisagreement(scan); !detail.empty()) {
    StructureFault fault;
    fault.kind = StructureFault::Kind::kSplitListDamaged;
    fault.detail = std::move(detail);
    faults.push_back(std::move(fault));
  }
  return faults;
}

bool PackCtrl::SplitListRepair() {
  const StructureScan scan = ScanStructure();
  if (SplitListDisagreement(scan).empty()) return false;
  std::vector<uint32_t> oldDirty;  // the dirty words of the records that were sound
  for (int32_t n = 1; n <= m_splits.Count(); ++n) {
    const PkgSplitInfo& split = *m_splits[n - 1];
    oldDirty.push_back(split.splitNo == n && split.dirty == 1 ? 1 : 0);
  }
  core::DeleteAll(m_splits);
  for (size_t n = 1; n < scan.splits.size(); ++n) {
    const StructureScan::SplitUse& use = scan.splits[n];
    PkgSplitInfo* split = new PkgSplitInfo;
    if (split == nullptr || !m_splits.Append(split)) {
      delete split;
      break;
    }
    split->splitNo = static_cast<int32_t>(n);
    split->storedBytes =
        static_cast<uint32_t>(std::min<uint64_t>(use.end, std::numeric_limits<uint32_t>::max()));
    const bool wasDirty = n <= oldDirty.size() && oldDirty[n - 1] == 1;
    split->dirty = wasDirty || use.deleted || use.liveBytes < use.end ? 1 : 0;
  }
  m_indexChanged = true;
  SplitListWrite();
  return true;
}

PackCtrl::StructureRepairResult PackCtrl::StructureRepair() {
  IndexLoad();
  StructureRepairResult result;
  result.faults = StructureFaults();
  // Before the tails: a list too short would make the splits it misses look like tails.
  SplitListRepair();
  result.tails = TailsCut();
  for (const StructureFault& fault : result.faults) {
    if (fault.entry < 0) continue;
    PkgFileInfo* entry = m_entries[fault.entry];
    EntryRemove(EntryKeyBuffer(*entry).Text(), entry);
  }
  return result;
}

std::string DescribeStructureFault(const StructureFault& fault) {
  const std::string key = fault.key.empty() ? "(no name)" : fault.key;
  switch (fault.kind) {
    case StructureFault::Kind::kIndexTornTail:
      return "index: " + std::to_string(fault.actual) +
             " bytes end inside a record; the partial record is ignored";
    case StructureFault::Kind::kRecordTorn:
      return "record " + std::to_string(fault.entry) + " " + key + ": half-written";
    case StructureFault::Kind::kRecordOutsideSplit:
      return "record " + std::to_string(fault.entry) + " " + key + ": its stream ends at " +
             std::to_string(fault.needed) + ", split " + std::to_string(fault.splitNo) +
             (fault.actual < 0 ? " is missing" : " holds " + std::to_string(fault.actual));
    case StructureFault::Kind::kSplitListDamaged:
      return "split list: " + fault.detail;
  }
  return "";
}

}  // namespace pack

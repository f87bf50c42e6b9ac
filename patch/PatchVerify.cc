// The per-file check of CPatchEngine: where an entry is stored (pack or disk), whether it is
// checked at all, and whether the installed copy matches the list.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/CCrc32.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "pack/ChecksumAhead.h"
#include "pack/PackEntryReader.h"
#include "patch/CPatchEngine.h"
#include "patch/LauncherOwnFile.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "platform/GamePath.h"
#include "platform/StorageFault.h"
#include "report/ErrorReport.h"

namespace patch {

namespace {

// The overall bar moves every this many entries checked.
constexpr int32_t kOverallStep = 20;

// The CRC computed ahead for `packed`, as PackCtrl::FileCrcGet gives it and with its message;
// false when none was computed for this very record (or memory ran out): read it here then.
bool TakeEntryCrc(const pack::ChecksumResult* ahead, const pack::PkgFileInfo& packed,
                  pack::PackCtrl& pack, uint32_t* crc) {
  if (ahead == nullptr || ahead->job.kind != pack::ChecksumJob::Kind::kEntry) return false;
  const pack::PkgFileInfo& read = ahead->job.entry;
  if (read.splitNo != packed.splitNo || read.dataOffset != packed.dataOffset ||
      read.storedSize != packed.storedSize || read.size != packed.size ||
      read.IsDeleted() != packed.IsDeleted() ||
      ahead->value.status == pack::PackEntryReader::Status::kNoMemory) {
    return false;
  }
  const std::u16string message = pack::PackEntryReader::Message(ahead->value.status, packed);
  if (!message.empty()) pack.MessagePost(message);
  *crc = ahead->value.crc;
  return true;
}

// The CRC computed ahead for the loose file `path`, as CCrc32::Crc32cFile gives it (`*crc`
// untouched when the file could not be read); false when none was computed for it.
bool TakeFileCrc(const pack::ChecksumResult* ahead, const std::string& path, uint32_t* crc) {
  if (ahead == nullptr || ahead->job.kind != pack::ChecksumJob::Kind::kFile ||
      ahead->job.path != path || ahead->value.status == pack::PackEntryReader::Status::kNoMemory) {
    return false;
  }
  if (ahead->value.status == pack::PackEntryReader::Status::kOk) *crc = ahead->value.crc;
  return true;
}

}  // namespace

EntryPlace CPatchEngine::PlaceOf(const FILELIST& entry) {
  return m_Storage.PlaceOf(entry, m_PackMode);
}

bool CPatchEngine::CheckEntry(const FILELIST& entry, const EntryPlace& place, bool* inPackOut) {
  m_Host.Post(PatchNotification::FileChecked(
      core::FormatString(m_Strings.GetText(u"IDS_CHECKING_FILE"), entry.name)));
  if (!place.checked) return false;
  const core::Tinystr& key = place.key;
  if (!place.inPack && m_Pack.KeyMap().Find(key.Text()) != nullptr) {
    m_Pack.FileRemove(key.Text(), u".\\pkg");
    m_Pack.MessagePost(core::FormatString(u"Found Illegal File: %s ", key));
  }

  // The player's settings, written by the options menu, are never replaced by the server's.
  if (place.playerOwned) {
    const platform::PathInfo info = platform::GetPathInfo(core::ToNarrow(key.View()));
    if (ComparePlayerOwned(info.kind == platform::PathKind::kFile) == Compare::kCurrent) {
      return false;
    }
  } else if (m_ForcedFiles.Find(key.Text()) == nullptr) {
    const FILELIST* installed = g_OldFileList.Find(key.Text());
    const uint32_t installedCrc = installed != nullptr ? installed->crc : 0;
    if (!NeedsUpdate(entry.name.View(), entry, installedCrc, ModeFor(m_Checks, place.diskOnly),
                     place.inPack)) {
      return false;
    }
  }
  *inPackOut = place.inPack;
  return true;
}

bool CPatchEngine::CheckEntries(std::vector<PendingFetch>* fetches) {
  const int32_t count = g_NewFileList.Count();
  // The places the planner works out, kept for CheckEntry (a place allocates): the planner
  // runs at most a window ahead of the entry being checked.
  std::vector<std::pair<int32_t, EntryPlace>> places(pack::ChecksumAhead::kLookAhead,
                                                     {-1, EntryPlace()});
  const auto placeOf = [this, &places](int32_t index) -> const EntryPlace& {
    auto& [placed, place] = places[static_cast<size_t>(index) % places.size()];
    if (placed != index) {
      place = PlaceOf(*g_NewFileList.Entries()[index]);
      placed = index;
    }
    return place;
  };
  // The checksum CheckEntry will need for entry `index`, told from the same state it will look
  // at; a guess only: CheckEntry uses the result when it asks for exactly that computation.
  // Short of a full compare only the disk-only names are planned: entries without a CRC are
  // too few to be worth the lookups for every entry, CheckEntry reads them itself.
  const auto plan = [this, &placeOf](int32_t index) {
    pack::ChecksumJob job;
    const FILELIST& entry = *g_NewFileList.Entries()[index];
    const EntryPlace& place = placeOf(index);
    if (!place.checked || place.playerOwned) return job;
    const CompareMode mode = ModeFor(m_Checks, place.diskOnly);
    if (mode != CompareMode::kFull || m_ForcedFiles.Find(place.key.Text()) != nullptr) return job;
    if (place.inPack) {
      const pack::PkgFileInfo* packed = m_Pack.FileFind(place.key.Text());
      if (packed == nullptr || packed->IsDeleted() ||
          !PackedCrcNeeded(packed->crc, mode, m_PackProven)) {
        return job;
      }
      job.kind = pack::ChecksumJob::Kind::kEntry;
      job.entry = *packed;
      return job;
    }
    const FILELIST* installed = g_OldFileList.Find(place.key.Text());
    // A full compare reads the bytes whatever the file's time.
    if (!LooseCrcNeeded(mode, entry.size, installed != nullptr ? installed->crc : 0, true)) {
      return job;
    }
    job.kind = pack::ChecksumJob::Kind::kFile;
    job.path = core::ToNarrow(place.key.View());
    return job;
  };
  pack::ChecksumAhead ahead(m_Pack, count, plan, &m_Control.StopFlag());
  for (int32_t i = 0; i < count; ++i) {
    m_EntryIndex = i;
    // Waiting before the entry's first effect keeps its status, removal and report lines
    // together and in order, as when the entry is read here.
    m_Checksum = ahead.Take(i);
    if (m_Checksum == nullptr) return !StopCheck();
    bool inPack = false;
    const FILELIST& entry = *g_NewFileList.Entries()[i];
    if (CheckEntry(entry, placeOf(i), &inPack)) fetches->push_back({i, inPack});
    m_Checksum = nullptr;
    if (i % kOverallStep == 0) PostBar(PatchNotification::Progress(kOverallBar, i));
    if (StopCheck()) return false;
  }
  return true;
}

bool CPatchEngine::ReserveSpace(const std::vector<PendingFetch>& fetches) {
  std::vector<FetchSize> sizes;
  sizes.reserve(fetches.size());
  for (const PendingFetch& fetch : fetches) {
    const FILELIST& entry = *g_NewFileList.Entries()[fetch.index];
    FetchSize size{static_cast<uint64_t>(std::max(entry.size, 0)), 0};
    if (!fetch.inPack) {
      core::Tinystr key(entry.name);
      key.PathNormalize();
      const platform::PathInfo info = platform::GetPathInfo(core::ToNarrow(key.View()));
      if (info.kind == platform::PathKind::kFile) size.replaced = static_cast<uint64_t>(info.size);
    }
    sizes.push_back(size);
  }
  const uint64_t needed = SpaceNeeded(sizes);
  if (needed == 0) return true;
  const platform::FreeSpaceResult space = platform::FreeSpace(".");
  if (space.error != 0) return true;  // unknown: the writes will tell
  if (needed <= space.bytes) return true;
  // Reported as the storage failure it would become midway, through the one report of it.
  m_EntryIndex = fetches.front().index;
  const std::string first =
      platform::ResolveGamePath(core::ToNarrow(g_NewFileList.Entries()[m_EntryIndex]->name.View()));
  platform::NoteStorageFailure(ENOSPC, first, "reserving " + std::to_string(needed) + " bytes for");
  return false;
}

bool CPatchEngine::NeedsUpdate(std::u16string_view name, const FILELIST& entry,
                               uint32_t installedCrc, CompareMode mode, bool inPack) {
  core::Tinystr key(name);
  key.PathNormalize();
  if (inPack) {
    const pack::PkgFileInfo* packed = m_Pack.FileFind(key.Text());
    PackedFacts facts;
    facts.present = packed != nullptr && !packed->IsDeleted();
    facts.recordCrc = facts.present ? packed->crc : 0;
    facts.listedCrc = entry.crc;
    facts.mode = mode;
    facts.packProven = m_PackProven;
    Compare compare = ComparePacked(facts);
    uint32_t crc = facts.recordCrc;
    if (compare == Compare::kReadCrc) {
      crc = 0;
      if (!TakeEntryCrc(m_Checksum, *packed, m_Pack, &crc)) m_Pack.FileCrcGet(key.Text(), &crc);
      compare = CompareComputed(crc, entry.crc, false);
    }
    if (compare == Compare::kMissing) report::WriteSessionReport(u" %s File pkg not found\n", key);
    // The two report lines name the CRCs in the order they always did.
    if (compare == Compare::kCrcDiffers && !key.Contains(u"map.nif")) {
      const bool computed = PackedCrcNeeded(facts.recordCrc, mode, m_PackProven);
      report::WriteSessionReport(u" %s Modify crc = 0x%08x:0x%08x", key, computed ? entry.crc : crc,
                                 computed ? crc : entry.crc);
    }
    return compare != Compare::kCurrent;
  }

  const std::string path = core::ToNarrow(key.View());
  const platform::PathInfo info = platform::GetPathInfo(path);
  LooseFacts facts;
  facts.present = info.kind == platform::PathKind::kFile;
  facts.installedSize = facts.present ? static_cast<uint32_t>(info.size) : 0;
  facts.listedSize = entry.size;
  facts.listedCrc = entry.crc;
  facts.rememberedCrc = installedCrc;
  // Within a second: FAT keeps write times in steps of two.
  facts.timeMatches = !facts.present || std::llabs(info.writeTime - entry.time) <= 1;
  facts.mode = mode;
  Compare compare = CompareLoose(facts);
  if (compare == Compare::kReadCrc) {
    uint32_t computed = 0;
    if (!TakeFileCrc(m_Checksum, path, &computed)) core::CCrc32().Crc32cFile(path, &computed);
    compare = CompareComputed(computed, entry.crc, true);
  }
  switch (compare) {
    case Compare::kCurrent:
      // The listed bytes under another time: a store cut short before its time was set. The
      // launcher's own files (the running launcher among them) are never the list's to change.
      if (!facts.timeMatches && LauncherOwnFile(name).empty()) {
        const int error = platform::SetWriteTime(path, entry.time);
        report::WriteSessionReport(
            error == 0 ? u" %s Time Modify = %ld:%ld, set" : u" %s Time Modify = %ld:%ld, not set",
            name, static_cast<long>(info.writeTime), static_cast<long>(entry.time));
      }
      break;
    case Compare::kMissing:
      report::WriteSessionReport(u" check local File %s not found", name);
      break;
    case Compare::kSizeDiffers:
      report::WriteSessionReport(u" %s File Size Modify = %ld:%ld", name,
                                 static_cast<long>(facts.installedSize),
                                 static_cast<long>(entry.size));
      break;
    case Compare::kUnreadable:
      report::WriteSessionReport(u" %s Err crc = 0x%08x", name, 0u);
      break;
    default:
      break;
  }
  return compare != Compare::kCurrent;
}

}  // namespace patch

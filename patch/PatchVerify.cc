// The per-file check of CPatchEngine: where an entry is stored (pack or disk), whether it is
// checked at all, and whether the installed copy matches the list.
#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/CCrc32.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "pack/ChecksumAhead.h"
#include "pack/PackEntryReader.h"
#include "patch/CPatchEngine.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "platform/GamePath.h"
#include "platform/StorageFault.h"
#include "report/ErrorReport.h"

namespace patch {

// Where a listed entry is stored and whether it is checked at all.
struct EntryPlace {
  core::Tinystr key;  // PathNormalize'd
  bool checked = false;
  bool inPack = false;
  bool mapFile = false;   // "map.nif": always in the pack, wherever its folder is
  bool diskOnly = false;  // compared in full whatever the check (IsDiskOnly)
};

namespace {

// The overall bar moves every this many entries checked.
constexpr int32_t kOverallStep = 20;

void Lower(std::u16string* text) {
  for (char16_t& c : *text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
}

// "\" + the folder part without its outer separators, lower case; "\" for the game folder.
std::u16string FolderKey(std::u16string_view folder) {
  while (!folder.empty() && folder.front() == u'\\') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  std::u16string key = u"\\";
  key += folder;
  Lower(&key);
  return key;
}

EntryPlace PlaceEntry(const FILELIST& entry, bool packMode, core::TinyMap<void*>& diskFolders,
                      core::TinyMap<void*>& skipFolders, core::TinyMap<void*>& skipFiles) {
  EntryPlace place;
  place.key.Assign(entry.name.Text());
  place.key.PathNormalize();
  core::Tinystr folder, drive, fileName;
  core::FileMgr::PathSplit(place.key.Text(), &folder, &drive, &fileName);
  const std::u16string folderKey = FolderKey(folder.View());
  std::u16string lowerName(fileName.View());
  Lower(&lowerName);
  if (skipFolders.Find(folderKey.c_str()) != nullptr) return place;
  if (skipFiles.Find(lowerName.c_str()) != nullptr) return place;
  place.checked = true;
  place.mapFile = lowerName == u"map.nif";
  place.inPack = place.mapFile || (packMode && folder.Length() > 0 &&
                                   diskFolders.Find(folderKey.c_str()) == nullptr);
  return place;
}

// Whether the compare reads the entry back instead of trusting its record's CRC: after this
// session's pack check the record's CRC is that of the entry's bytes, so a full compare need
// not decode the entry a second time.
bool PackCrcNeeded(const pack::PkgFileInfo& packed, int mode, bool packProven) {
  return packed.crc == 0 || (mode == CPatchEngine::kFull && !packProven);
}

// Whether the compare reads a loose file whose size matches the list.
bool FileCrcNeeded(int mode, int32_t size, uint32_t installedCrc) {
  if (mode == CPatchEngine::kQuick || size == 0) return false;
  return installedCrc == 0 || mode != CPatchEngine::kNormal;
}

int ModeFor(bool fullCheck, bool quickCheck, bool diskOnly) {
  return (fullCheck || diskOnly) ? CPatchEngine::kFull
         : quickCheck            ? CPatchEngine::kQuick
                                 : CPatchEngine::kNormal;
}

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

void CPatchEngine::FillKeySets() {
  for (const char16_t* folder :
       {u"\\bgm", u"\\data\\MILES", u"\\data\\shader", u"\\data\\shader\\dx9",
        u"\\Microsoft.VC80.CRT", u"\\Shaders", u"\\Shaders\\DX9 Shaders",
        u"\\Shaders\\DX9 Shaders\\Generated",
        u"\\Shaders\\DX9 Shaders\\generated\\NiStandardMaterial", u"\\Shaders\\NiStandardMaterial",
        u"\\sound", u"\\sound\\language", u"\\font", u"\\UI", u"\\Movies", u"\\XTrap", u"\\dazeve",
        u"\\uidata\\fonts", u"\\XIGNCODE"}) {
    std::u16string key(folder);
    Lower(&key);
    m_DiskFolders.FindOrInsert(key.c_str());
  }
  for (const char16_t* name :
       {u"GameDataFileList.txt", u"_Launcher.exe", u"Launcher.exe", u"mustdata.txt"}) {
    std::u16string key(name);
    Lower(&key);
    m_SkipFiles.FindOrInsert(key.c_str());
  }
  for (const char16_t* folder : {u"\\Shaders", u"\\XTrap"}) {
    std::u16string key(folder);
    Lower(&key);
    m_SkipFolders.FindOrInsert(key.c_str());
  }
}

bool CPatchEngine::IsDiskOnly(const core::Tinystr& key) {
  if (m_DiskOnlyNames.Find(key.Text()) != nullptr) return true;
  core::Tinystr folder, drive, name;
  core::FileMgr::PathSplit(key.Text(), &folder, &drive, &name);
  return folder.Length() > 0 && m_DiskOnlyNames.Find(folder.Text()) != nullptr;
}

EntryPlace CPatchEngine::PlaceOf(const FILELIST& entry) {
  EntryPlace place = PlaceEntry(entry, m_PackMode, m_DiskFolders, m_SkipFolders, m_SkipFiles);
  if (place.checked) place.diskOnly = IsDiskOnly(place.key);
  return place;
}

bool CPatchEngine::CheckEntry(const FILELIST& entry, const EntryPlace& place, bool* inPackOut) {
  PostStatus(core::FormatString(m_Strings.GetText(u"IDS_CHECKING_FILE"), entry.name), kStatusGrey);
  if (!place.checked) return false;
  const core::Tinystr& key = place.key;
  if (!place.inPack && m_Pack.KeyMap().Find(key.Text()) != nullptr) {
    m_Pack.FileRemove(key.Text(), u".\\pkg");
    m_Pack.MessagePost(core::FormatString(u"Found Illegal File: %s ", key));
  }

  if (m_ForcedFiles.Find(key.Text()) == nullptr) {
    const FILELIST* installed = g_OldFileList.Find(key.Text());
    const uint32_t installedCrc = installed != nullptr ? installed->crc : 0;
    if (!NeedsUpdate(entry.name.View(), entry, installedCrc,
                     ModeFor(m_FullCheck, m_QuickCheck, place.diskOnly), place.inPack)) {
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
    if (!place.checked) return job;
    const int mode = ModeFor(m_FullCheck, m_QuickCheck, place.diskOnly);
    if (mode != kFull || m_ForcedFiles.Find(place.key.Text()) != nullptr) return job;
    if (place.inPack) {
      const pack::PkgFileInfo* packed = m_Pack.FileFind(place.key.Text());
      if (packed == nullptr || packed->IsDeleted() || !PackCrcNeeded(*packed, mode, m_PackProven)) {
        return job;
      }
      job.kind = pack::ChecksumJob::Kind::kEntry;
      job.entry = *packed;
      return job;
    }
    const FILELIST* installed = g_OldFileList.Find(place.key.Text());
    if (!FileCrcNeeded(mode, entry.size, installed != nullptr ? installed->crc : 0)) return job;
    job.kind = pack::ChecksumJob::Kind::kFile;
    job.path = core::ToNarrow(place.key.View());
    return job;
  };
  pack::ChecksumAhead ahead(m_Pack, count, plan, &m_StopRequested);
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

// A pack entry is appended (the old bytes stay until the pack is compacted); a loose file
// replaces the old one, so only its growth counts. The largest file counts once more: its
// package and the unpacked file exist together until the package is removed.
bool CPatchEngine::ReserveSpace(const std::vector<PendingFetch>& fetches) {
  uint64_t needed = 0;
  uint64_t largest = 0;
  for (const PendingFetch& fetch : fetches) {
    const FILELIST& entry = *g_NewFileList.Entries()[fetch.index];
    const uint64_t size = static_cast<uint64_t>(std::max(entry.size, 0));
    largest = std::max(largest, size);
    uint64_t replaced = 0;
    if (!fetch.inPack) {
      core::Tinystr key(entry.name);
      key.PathNormalize();
      const platform::PathInfo info = platform::GetPathInfo(core::ToNarrow(key.View()));
      if (info.kind == platform::PathKind::kFile) replaced = static_cast<uint64_t>(info.size);
    }
    needed += size > replaced ? size - replaced : 0;
  }
  if (needed == 0) return true;
  needed += largest;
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
                               uint32_t installedCrc, int mode, bool inPack) {
  core::Tinystr key(name);
  key.PathNormalize();
  if (inPack) {
    const pack::PkgFileInfo* packed = m_Pack.FileFind(key.Text());
    if (packed == nullptr || packed->IsDeleted()) {
      report::WriteSessionReport(u" %s File pkg not found\n", key);
      return true;
    }
    const bool mapFile = key.Contains(u"map.nif");
    if (!PackCrcNeeded(*packed, mode, m_PackProven)) {
      if (packed->crc == entry.crc) return false;
      if (!mapFile) {
        report::WriteSessionReport(u" %s Modify crc = 0x%08x:0x%08x", key, packed->crc, entry.crc);
      }
      return true;
    }
    uint32_t computed = 0;
    if (!TakeEntryCrc(m_Checksum, *packed, m_Pack, &computed)) {
      m_Pack.FileCrcGet(key.Text(), &computed);
    }
    if (computed == entry.crc) return false;
    if (!mapFile) {
      report::WriteSessionReport(u" %s Modify crc = 0x%08x:0x%08x", key, entry.crc, computed);
    }
    return true;
  }

  const std::string path = core::ToNarrow(key.View());
  const platform::PathInfo info = platform::GetPathInfo(path);
  if (info.kind != platform::PathKind::kFile) {
    report::WriteSessionReport(u" check local File %s not found", name);
    return true;
  }
  const uint32_t size = static_cast<uint32_t>(info.size);
  if (size != static_cast<uint32_t>(entry.size)) {
    report::WriteSessionReport(u" %s File Size Modify = %ld:%ld", name, static_cast<long>(size),
                               static_cast<long>(entry.size));
    return true;
  }
  if (mode == kQuick || entry.size == 0) return false;
  if (!FileCrcNeeded(mode, entry.size, installedCrc)) return installedCrc != entry.crc;
  uint32_t computed = 0;
  if (!TakeFileCrc(m_Checksum, path, &computed)) core::CCrc32().Crc32cFile(path, &computed);
  if (computed == 0) {
    report::WriteSessionReport(u" %s Err crc = 0x%08x", name, 0u);
    return true;
  }
  return computed != entry.crc;
}

}  // namespace patch

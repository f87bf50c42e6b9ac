// The per-file check of CPatchEngine: where an entry is stored (pack or disk), whether it is
// checked at all, and whether the installed copy matches the list.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/CCrc32.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/CPatchEngine.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/StorageFault.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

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

bool CPatchEngine::CheckEntry(const FILELIST& entry, bool* inPackOut) {
  PostStatus(core::FormatString(m_Strings.GetText(u"IDS_CHECKING_FILE"), entry.name), kStatusGrey);
  core::Tinystr key(entry.name);
  key.PathNormalize();
  core::Tinystr folder, drive, fileName;
  core::FileMgr::PathSplit(key.Text(), &folder, &drive, &fileName);
  const std::u16string folderKey = FolderKey(folder.View());
  std::u16string lowerName(fileName.View());
  Lower(&lowerName);
  if (m_SkipFolders.Find(folderKey.c_str()) != nullptr) return false;
  if (m_SkipFiles.Find(lowerName.c_str()) != nullptr) return false;

  bool inPack =
      m_PackMode && folder.Length() > 0 && m_DiskFolders.Find(folderKey.c_str()) == nullptr;
  if (lowerName == u"map.nif") {
    inPack = true;
  } else if (!inPack && m_Pack.KeyMap().Find(key.Text()) != nullptr) {
    m_Pack.FileRemove(key.Text(), u".\\pkg");
    m_Pack.MessagePost(core::FormatString(u"Found Illegal File: %s ", key));
  }

  if (m_ForcedFiles.Find(key.Text()) == nullptr) {
    const int mode = (m_FullCheck || IsDiskOnly(key)) ? kFull : m_QuickCheck ? kQuick : kNormal;
    const FILELIST* installed = g_OldFileList.Find(key.Text());
    const uint32_t installedCrc = installed != nullptr ? installed->crc : 0;
    if (!NeedsUpdate(entry.name.View(), entry, installedCrc, mode, inPack)) return false;
  }
  *inPackOut = inPack;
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
  struct statvfs vfs;
  if (statvfs(".", &vfs) != 0) return true;  // unknown: the writes will tell
  const uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (needed <= available) return true;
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
    // After this session's pack check the record's CRC is that of the entry's bytes: a full
    // compare need not decode the entry a second time.
    if (packed->crc != 0 && (mode != kFull || m_PackProven)) {
      if (packed->crc == entry.crc) return false;
      if (!mapFile) {
        report::WriteSessionReport(u" %s Modify crc = 0x%08x:0x%08x", key, packed->crc, entry.crc);
      }
      return true;
    }
    uint32_t computed = 0;
    m_Pack.FileCrcGet(key.Text(), &computed);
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
  if (installedCrc == 0 || mode != kNormal) {
    uint32_t computed = 0;
    core::CCrc32().Crc32cFile(path, &computed);
    if (computed == 0) {
      report::WriteSessionReport(u" %s Err crc = 0x%08x", name, 0u);
      return true;
    }
    return computed != entry.crc;
  }
  return installedCrc != entry.crc;
}

}  // namespace patch

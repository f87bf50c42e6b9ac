#include "patch/CheckPolicy.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/FileMgr.h"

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

void InsertLowered(core::TinyMap<void*>& map, const char16_t* text) {
  std::u16string key(text);
  Lower(&key);
  map.FindOrInsert(key.c_str());
}

}  // namespace

StorageRules::StorageRules() {
  for (const char16_t* folder :
       {u"\\bgm", u"\\data\\MILES", u"\\data\\shader", u"\\data\\shader\\dx9",
        u"\\Microsoft.VC80.CRT", u"\\Shaders", u"\\Shaders\\DX9 Shaders",
        u"\\Shaders\\DX9 Shaders\\Generated",
        u"\\Shaders\\DX9 Shaders\\generated\\NiStandardMaterial", u"\\Shaders\\NiStandardMaterial",
        u"\\sound", u"\\sound\\language", u"\\font", u"\\UI", u"\\Movies", u"\\XTrap", u"\\dazeve",
        u"\\uidata\\fonts", u"\\XIGNCODE"}) {
    InsertLowered(m_DiskFolders, folder);
  }
  for (const char16_t* name :
       {u"GameDataFileList.txt", u"_Launcher.exe", u"Launcher.exe", u"mustdata.txt"}) {
    InsertLowered(m_SkipFiles, name);
  }
  for (const char16_t* folder : {u"\\Shaders", u"\\XTrap"}) InsertLowered(m_SkipFolders, folder);
  // Names as the normalised keys spell them.
  for (const char16_t* name :
       {u"map\\map.nif", u"game.bin", u"tessmoor.exe", u"acdc.dat", u"cltgp.dat", u"data\\db\\",
        u"uidata\\", u"uidata\\layouts\\", u"xigncode\\"}) {
    m_DiskOnlyNames.FindOrInsert(name);
  }
}

EntryPlace StorageRules::PlaceOf(const FILELIST& entry, bool packMode) const {
  EntryPlace place;
  place.key.Assign(entry.name.Text());
  place.key.PathNormalize();
  core::Tinystr folder, drive, fileName;
  core::FileMgr::PathSplit(place.key.Text(), &folder, &drive, &fileName);
  const std::u16string folderKey = FolderKey(folder.View());
  std::u16string lowerName(fileName.View());
  Lower(&lowerName);
  if (m_SkipFolders.Find(folderKey.c_str()) != nullptr) return place;
  if (m_SkipFiles.Find(lowerName.c_str()) != nullptr) return place;
  place.checked = true;
  place.mapFile = lowerName == u"map.nif";
  place.inPack = place.mapFile || (packMode && folder.Length() > 0 &&
                                   m_DiskFolders.Find(folderKey.c_str()) == nullptr);
  place.diskOnly = IsDiskOnly(place.key);
  place.playerOwned = place.key.View() == u"client.ini";
  return place;
}

bool StorageRules::IsDiskOnly(const core::Tinystr& key) const {
  if (m_DiskOnlyNames.Find(key.Text()) != nullptr) return true;
  core::Tinystr folder, drive, name;
  core::FileMgr::PathSplit(key.Text(), &folder, &drive, &name);
  return folder.Length() > 0 && m_DiskOnlyNames.Find(folder.Text()) != nullptr;
}

CompareMode ModeFor(const SessionChecks& checks, bool diskOnly) {
  if (checks.full || diskOnly) return CompareMode::kFull;
  return checks.quick ? CompareMode::kQuick : CompareMode::kNormal;
}

// After this session's pack check the record's CRC is that of the entry's bytes, so a full
// compare need not decode the entry a second time.
bool PackedCrcNeeded(uint32_t recordCrc, CompareMode mode, bool packProven) {
  return recordCrc == 0 || (mode == CompareMode::kFull && !packProven);
}

Compare ComparePacked(const PackedFacts& facts) {
  if (!facts.present) return Compare::kMissing;
  if (PackedCrcNeeded(facts.recordCrc, facts.mode, facts.packProven)) return Compare::kReadCrc;
  return facts.recordCrc == facts.listedCrc ? Compare::kCurrent : Compare::kCrcDiffers;
}

bool LooseCrcNeeded(CompareMode mode, int32_t listedSize, uint32_t rememberedCrc,
                    bool timeMatches) {
  if (listedSize == 0) return false;
  if (!timeMatches) return true;
  if (mode == CompareMode::kQuick) return false;
  return rememberedCrc == 0 || mode != CompareMode::kNormal;
}

Compare CompareLoose(const LooseFacts& facts) {
  if (!facts.present) return Compare::kMissing;
  if (facts.installedSize != static_cast<uint32_t>(facts.listedSize)) return Compare::kSizeDiffers;
  if (LooseCrcNeeded(facts.mode, facts.listedSize, facts.rememberedCrc, facts.timeMatches)) {
    return Compare::kReadCrc;
  }
  if (facts.mode == CompareMode::kQuick || facts.listedSize == 0) return Compare::kCurrent;
  return facts.rememberedCrc == facts.listedCrc ? Compare::kCurrent : Compare::kCrcDiffers;
}

Compare ComparePlayerOwned(bool present) {
  return present ? Compare::kCurrent : Compare::kMissing;
}

Compare CompareComputed(uint32_t computed, uint32_t listedCrc, bool loose) {
  if (loose && computed == 0) return Compare::kUnreadable;
  return computed == listedCrc ? Compare::kCurrent : Compare::kCrcDiffers;
}

uint64_t SpaceNeeded(std::span<const FetchSize> fetches) {
  uint64_t needed = 0;
  uint64_t largest = 0;
  for (const FetchSize& fetch : fetches) {
    largest = std::max(largest, fetch.size);
    needed += fetch.size > fetch.replaced ? fetch.size - fetch.replaced : 0;
  }
  return needed == 0 ? 0 : needed + largest;
}

}  // namespace patch

// The rules of the per-file check, as functions of what is known about one entry: where a listed
// file is stored, how closely it is compared, whether its installed copy is current, and how
// much room the files to fetch need. No side effects: CPatchEngine gathers the facts (the pack
// index, the disk, the installed-state list, CRCs read ahead) and acts on the verdicts (fetches,
// report lines).
//
// Storage (StorageRules, PlaceEntry): a listed file is not checked at all when its folder is
// skipped ("\Shaders", "\XTrap") or its name is ("GameDataFileList.txt", both launchers,
// "mustdata.txt"); "map.nif" is always in the pack; in pack mode every file in a folder is in
// the pack unless the folder is one of the disk folders (sound, movies, fonts, ...); files in the
// game folder itself are loose. Disk-only names ("game.bin", "data\db\", ...) are compared in
// full whatever the check. Letter case does not count.
//
// The player's own files ("client.ini" in the game folder, which the options menu writes) are
// installed from the lists only when missing: an existing one is current, whatever it holds.
//
// Thread-safety: the functions are pure; a StorageRules is used by one thread at a time (a
// lookup in its maps records the hash it computed).
#pragma once

#include <cstdint>
#include <span>

#include "core/TinyMap.h"
#include "core/Tinystr.h"
#include "patch/FileListMap.h"
#include "patch/SessionChecks.h"

namespace patch {

enum class CompareMode : int {
  kQuick = 0,   // loose files by size only
  kNormal = 1,  // loose files by size, then the installed-state list's CRC when it has one
  kFull = 2,    // every file's bytes are read
};

// Where a listed entry is stored and whether it is checked at all.
struct EntryPlace {
  core::Tinystr key;  // PathNormalize'd
  bool checked = false;
  bool inPack = false;
  bool mapFile = false;      // "map.nif": always in the pack, wherever its folder is
  bool diskOnly = false;     // compared in full whatever the check
  bool playerOwned = false;  // kept as it is once present
};

// The game's folder and name sets that decide an entry's place.
class StorageRules {
 public:
  StorageRules();
  StorageRules(const StorageRules&) = delete;
  StorageRules& operator=(const StorageRules&) = delete;

  EntryPlace PlaceOf(const FILELIST& entry, bool packMode) const;
  // `key` is a normalised path (core::Tinystr::PathNormalize).
  bool IsDiskOnly(const core::Tinystr& key) const;

 private:
  // Lookups change nothing but the maps' last hash.
  mutable core::TinyMap<void*> m_DiskFolders;
  mutable core::TinyMap<void*> m_SkipFiles;
  mutable core::TinyMap<void*> m_SkipFolders;
  mutable core::TinyMap<void*> m_DiskOnlyNames;
};

CompareMode ModeFor(const SessionChecks& checks, bool diskOnly);

// What the compare of one entry found, before or after reading its bytes.
enum class Compare {
  kCurrent,      // the installed copy is the listed one
  kReadCrc,      // only the installed bytes' CRC-32C can tell: read them
  kMissing,      // nothing installed under the name
  kSizeDiffers,  // a loose file of another length
  kCrcDiffers,   // the recorded, remembered or computed CRC-32C is another
  kUnreadable,   // a loose file's bytes could not be read
};

// A pack entry: `recordCrc` is its index record's CRC-32C (0: none recorded); `packProven` says
// this session's pack check read every entry back against its record.
struct PackedFacts {
  bool present = false;  // a record that is not deleted
  uint32_t recordCrc = 0;
  uint32_t listedCrc = 0;
  CompareMode mode = CompareMode::kNormal;
  bool packProven = false;
};
Compare ComparePacked(const PackedFacts& facts);
// Whether ComparePacked of an entry with `recordCrc` asks for its bytes.
bool PackedCrcNeeded(uint32_t recordCrc, CompareMode mode, bool packProven);

// A loose file: `rememberedCrc` is the installed-state list's CRC-32C for it (0: none).
// `timeMatches`: its modification time is the listed one. Every file this launcher stores gets the
// listed time right after its rename, so another time means a store cut short between the two, or
// another program's write: neither the length nor the installed state then vouches for the bytes,
// and the file is read whatever the mode (when they match, the caller sets the listed time).
struct LooseFacts {
  bool present = false;  // a regular file
  uint32_t installedSize = 0;
  int32_t listedSize = 0;
  uint32_t listedCrc = 0;
  uint32_t rememberedCrc = 0;
  CompareMode mode = CompareMode::kNormal;
  bool timeMatches = true;
};
Compare CompareLoose(const LooseFacts& facts);
// A player's own file: kMissing when absent, otherwise kCurrent whatever its bytes.
Compare ComparePlayerOwned(bool present);
// Whether CompareLoose of a file of the listed size asks for its bytes.
bool LooseCrcNeeded(CompareMode mode, int32_t listedSize, uint32_t rememberedCrc, bool timeMatches);

// After kReadCrc, with the CRC-32C read from the installed bytes. A loose file's 0 means its
// bytes could not be read; a pack entry's is compared as it is.
Compare CompareComputed(uint32_t computed, uint32_t listedCrc, bool loose);

// One file to fetch: its listed size and the length of the loose file it replaces (0 for a pack
// entry: the pack appends, the old bytes stay until it is compacted).
struct FetchSize {
  uint64_t size = 0;
  uint64_t replaced = 0;
};
// The room the fetches take: each file's growth, plus the largest file once more (its package
// and the unpacked file exist together until the package goes); 0 when nothing grows.
uint64_t SpaceNeeded(std::span<const FetchSize> fetches);

}  // namespace patch

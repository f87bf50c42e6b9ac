// The per-file check's rules as tables: where a listed file is stored, how closely it is
// compared, what a compare finds, and the room the fetches need.
#include "patch/CheckPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace patch {
namespace {

// Holds the rules of the per-file check against tables of inputs and wanted answers, without
// touching a disk or a pack. StorageRules places a listed name, the place's diskOnly flag and the
// chosen checks give a compare mode, and the facts known about the stored copy give a verdict.
// Where that verdict is kReadCrc the bytes have to be read, and CompareComputed settles the matter
// from the CRC they give. The last test adds up the disk room that the fetches need.
FILELIST Listed(const char16_t* name) {
  FILELIST entry;
  entry.name.Assign(name);
  return entry;
}

TEST(CheckPolicyTest, PlacesFollowTheFolderAndNameSets) {
  struct Case {
    const char16_t* name;
    // Only moves ordinary files: map.nif goes into the pack even when this is false, and Game.bin
    // stays out even when it is true.
    bool packMode;
    // A skipped name has all three false. diskOnly does not mean stored loose: data\db\items.bin
    // is in the pack and diskOnly at once, and the flag's effect is the full compare that ModeFor
    // picks for it.
    bool checked, inPack, diskOnly;
  };
  const Case kCases[] = {
      {u"data\\ui\\strings.txt", true, true, true, false},
      {u"data\\ui\\strings.txt", false, true, false, false},
      {u"readme.txt", true, true, false, false},               // the game folder itself: loose
      {u"Sound\\Language\\en.ogg", true, true, false, false},  // a disk folder, any case
      {u"sound\\x\\deep.ogg", true, true, true, false},        // only the listed folders themselves
      {u"map\\map.nif", false, true, true, true},  // always in the pack, compared in full
      {u"other\\MAP.NIF", false, true, true, false},
      {u"Game.bin", true, true, false, true},
      {u"data\\db\\items.bin", true, true, true, true},  // a disk-only folder
      {u"data\\db\\sub\\items.bin", true, true, true, false},
      {u"shaders\\a.fx", true, false, false, false},  // skipped folder
      {u"XTrap\\x.dll", true, false, false, false},
      {u"Launcher.exe", true, false, false, false},  // skipped names
      {u"data\\_launcher.exe", true, false, false, false},
      {u"GameDataFileList.txt", true, false, false, false},
      {u"/data/ui/./x.txt", true, true, true, false},  // normalised first
  };
  const StorageRules rules;
  for (const Case& c : kCases) {
    // Cuts each UTF-16 unit down to one char, which keeps the name readable only while the table's
    // names are ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const EntryPlace place = rules.PlaceOf(Listed(c.name), c.packMode);
    EXPECT_EQ(place.checked, c.checked);
    EXPECT_EQ(place.inPack, c.inPack);
    EXPECT_EQ(place.diskOnly, c.diskOnly);
  }
}

// Only the game folder's settings file is the player's, however the list spells it.
TEST(CheckPolicyTest, ThePlayersSettingsFileIsKeptOncePresent) {
  const StorageRules rules;
  const struct {
    const char16_t* name;
    bool playerOwned;
  } cases[] = {
      {u"client.ini", true},        {u".\\CLIENT.INI", true},   {u"x\\..\\client.ini", true},
      {u"data\\client.ini", false}, {u"client.ini.bak", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // The name is normalised before it is matched, so x\..\client.ini counts as the settings file
    // while data\client.ini does not.
    EXPECT_EQ(rules.PlaceOf(Listed(c.name), true).playerOwned, c.playerOwned);
  }
  // Takes only whether the file is there. Its content plays no part, so the player's edits are
  // never reported as a difference, and a missing file is still installed.
  EXPECT_EQ(ComparePlayerOwned(true), Compare::kCurrent);
  EXPECT_EQ(ComparePlayerOwned(false), Compare::kMissing);
}

TEST(CheckPolicyTest, ModesFollowTheChecksAndDiskOnlyNames) {
  EXPECT_EQ(ModeFor({}, false), CompareMode::kNormal);
  EXPECT_EQ(ModeFor({.quick = true}, false), CompareMode::kQuick);
  // Full wins over quick when both are set, and the next line shows a disk-only name raising quick
  // to full. The pack check alone leaves the mode normal.
  EXPECT_EQ(ModeFor({.full = true, .quick = true}, false), CompareMode::kFull);
  EXPECT_EQ(ModeFor({.quick = true}, true), CompareMode::kFull);
  EXPECT_EQ(ModeFor({.pack = true}, false), CompareMode::kNormal);
}

TEST(CheckPolicyTest, PackedEntries) {
  using M = CompareMode;
  struct Case {
    const char* what;
    // In order: a record exists, the record's CRC, the listed CRC, the mode, and whether the pack
    // check already proved the bytes. A record CRC of 0 counts as unknown, so even a quick compare
    // has to read.
    PackedFacts facts;
    Compare want;
  };
  const Case kCases[] = {
      {"no record", {false, 7, 7, M::kNormal, false}, Compare::kMissing},
      {"record matches", {true, 7, 7, M::kNormal, false}, Compare::kCurrent},
      {"record differs", {true, 8, 7, M::kQuick, false}, Compare::kCrcDiffers},
      {"record without a CRC", {true, 0, 7, M::kQuick, false}, Compare::kReadCrc},
      {"full compare reads the bytes", {true, 7, 7, M::kFull, false}, Compare::kReadCrc},
      {"unless the pack check proved them", {true, 7, 7, M::kFull, true}, Compare::kCurrent},
      {"proved and differing", {true, 8, 7, M::kFull, true}, Compare::kCrcDiffers},
  };
  for (const Case& c : kCases) EXPECT_EQ(ComparePacked(c.facts), c.want) << c.what;
  // Read back: an empty entry's CRC is 0, and the pack compares it as it is.
  EXPECT_EQ(CompareComputed(0, 0, false), Compare::kCurrent);
  EXPECT_EQ(CompareComputed(5, 7, false), Compare::kCrcDiffers);
}

TEST(CheckPolicyTest, LooseFiles) {
  using M = CompareMode;
  struct Case {
    const char* what;
    // In order: the file exists, its length, the listed length, the listed CRC, the remembered CRC
    // (0 for none), the mode, and whether the time is the listed one, which is taken as true when
    // left out. Length is judged before time, so another length is kSizeDiffers without a read,
    // and an empty file that should be empty is current in either case.
    LooseFacts facts;
    Compare want;
  };
  const Case kCases[] = {
      {"missing", {false, 0, 10, 7, 7, M::kQuick}, Compare::kMissing},
      {"other length", {true, 11, 10, 7, 7, M::kQuick}, Compare::kSizeDiffers},
      {"quick trusts the length", {true, 10, 10, 7, 9, M::kQuick}, Compare::kCurrent},
      {"empty needs no bytes", {true, 0, 0, 7, 0, M::kFull}, Compare::kCurrent},
      {"normal trusts the remembered CRC", {true, 10, 10, 7, 7, M::kNormal}, Compare::kCurrent},
      {"remembered CRC differs", {true, 10, 10, 7, 9, M::kNormal}, Compare::kCrcDiffers},
      {"nothing remembered", {true, 10, 10, 7, 0, M::kNormal}, Compare::kReadCrc},
      {"full reads the bytes", {true, 10, 10, 7, 7, M::kFull}, Compare::kReadCrc},
      // A listed size past 2 GiB compares as the 32-bit length it always was.
      {"negative listed size", {true, 0xFFFFFFFFu, -1, 7, 7, M::kNormal}, Compare::kCurrent},
      // Another time than the listed one: a store cut short, or another program's write.
      {"other time: quick reads", {true, 10, 10, 7, 7, M::kQuick, false}, Compare::kReadCrc},
      {"other time: normal reads", {true, 10, 10, 7, 7, M::kNormal, false}, Compare::kReadCrc},
      {"other time, other length", {true, 11, 10, 7, 7, M::kNormal, false}, Compare::kSizeDiffers},
      {"other time, empty", {true, 0, 0, 0, 0, M::kNormal, false}, Compare::kCurrent},
  };
  for (const Case& c : kCases) EXPECT_EQ(CompareLoose(c.facts), c.want) << c.what;
  // For a loose file a computed CRC of 0 means that the read failed, even if 0 is listed. Empty
  // files do not get this far, as CompareLoose has already called them current; for a packed entry
  // the same numbers are kCurrent.
  EXPECT_EQ(CompareComputed(0, 0, true), Compare::kUnreadable);
  EXPECT_EQ(CompareComputed(7, 7, true), Compare::kCurrent);
  EXPECT_EQ(CompareComputed(5, 7, true), Compare::kCrcDiffers);
}

TEST(CheckPolicyTest, SpaceIsTheGrowthPlusTheLargestOnceMore) {
  struct Case {
    const char* what;
    // Each pair is the new size and the size of the file it replaces, 0 for a new one.
    std::vector<FetchSize> fetches;
    uint64_t want;
  };
  const Case kCases[] = {
      {"nothing to fetch", {}, 0},
      {"one new file", {{100, 0}}, 200},
      {"the largest counts once more", {{100, 0}, {300, 0}, {50, 0}}, 450 + 300},
      {"a replaced file counts its growth", {{100, 60}}, 40 + 100},
      {"a smaller replacement grows nothing", {{100, 150}, {10, 0}}, 10 + 100},
      {"nothing grows: no room needed", {{100, 100}, {5, 9}}, 0},
  };
  // Growth is summed without letting a shrinking file pay for another, then the largest new size
  // is added, even if that file shrinks: {100, 150} and {10, 0} give 0 + 10 + 100 = 110. With no
  // growth at all the answer is 0 and the largest is not added.
  for (const Case& c : kCases) EXPECT_EQ(SpaceNeeded(c.fetches), c.want) << c.what;
}

}  // namespace
}  // namespace patch

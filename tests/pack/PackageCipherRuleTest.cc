// The one rule of which packages are enciphered, by the unpacked path the launcher forms (as
// the publisher asks it) and by the package path the pack reads.
#include "pack/PackageCipherRule.h"

#include <gtest/gtest.h>

#include "core/TextCodec.h"

namespace {

TEST(PackageCipherRuleTest, EncipheredPackagesByTheirUnpackedPath) {
  const struct {
    const char16_t* unpacked;
    bool enciphered;
  } cases[] = {
      {u".\\new_gamedata\\data\\db\\item.tbl", true},
      {u".\\new_gamedata\\data\\db", false},  // its package is ".\new_gamedata\data/_db"
      {u".\\new_gamedata\\data\\dbx\\a.bin", true},
      {u".\\new_gamedata\\data\\ui\\a.dds", false},  // the password goes, the pack ignores it
      {u".\\new_gamedata\\data\\GameDataFileList.txt", false},
      {u".\\new_gamedata\\map\\map.nif", true},
      {u".\\new_gamedata\\map\\map.nif.bak", true},
      {u".\\new_gamedata\\map.nif\\GameDataFileList.txt", false},
      {u".\\new_gamedata\\Data\\DB\\item.tbl", false},  // letter case counts
      {u".\\new_gamedata\\sound\\a.wav", false},
      {u"map.nif", true},  // a bare name: its package is "./_map.nif"
      {u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack::PackageEnciphered(c.unpacked), c.enciphered) << core::ToNarrow(c.unpacked);
  }
}

TEST(PackageCipherRuleTest, EncipheredPackagesByTheirPackagePath) {
  const struct {
    const char16_t* package;
    bool enciphered;
  } cases[] = {
      {u".\\data\\db/_item.tbl", true},
      {u"new_gamedata\\data\\db\\_c.ini", true},
      {u"new_gamedata\\data/_c.ini", false},
      {u"dl/_map.nif", true},
      {u"data/db/_f.bin", false},  // only the game's separator counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack::PackagePathEnciphered(c.package), c.enciphered) << core::ToNarrow(c.package);
  }
}

}  // namespace

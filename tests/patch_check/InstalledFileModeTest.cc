// The permission bits a loose file is installed with, from its name and first bytes.
#include "patch/InstalledFileMode.h"

#include <gtest/gtest.h>

#include <string>

namespace patch {
namespace {

TEST(InstalledFileModeTest, ProgramsAreExecutableAndDataIsNot) {
  struct Case {
    const char16_t* name;
    std::string bytes;
    uint32_t want;
  };
  const Case kCases[] = {
      {u"Game.bin", "MZ", kProgramMode},  // the game, whatever its format
      {u"GAME.BIN", "", kProgramMode},
      {u"bin\\game.bin", "x", kProgramMode},
      {u"tools\\helper",
       std::string("\x7f"
                   "ELF\x02\x01",
                   6),
       kProgramMode},
      {u"run.sh", "#!/bin/sh\n", kProgramMode},
      {u"data\\a.pak",
       std::string("\x7f"
                   "EL",
                   3),
       kDataMode},  // too short for the header
      {u"readme.txt", "#comment", kDataMode},
      {u"game.bin.txt", "", kDataMode},
      {u"empty", "", kDataMode},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(
        InstalledFileMode(c.name, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
        c.want)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

}  // namespace
}  // namespace patch

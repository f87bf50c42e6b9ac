// packtool's pack subcommands run as an operator would, one after another on one game folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/pack/PackFixture.h"
#include "tests/support/RunTool.h"

namespace pack_test {
namespace {

using testing_support::ToolRun;

ToolRun Packtool(const std::string& arguments) {
  return testing_support::RunBuiltTool("tools/packtool/packtool", arguments);
}

TEST(PackTool, OperatesOnAGameFolder) {
  testing_support::TempFolder temp;
  temp.Write("src/settings.ini", "[video]\nwidth=1024\n");
  temp.Write("src/text.txt", TextBytes(100000));
  const struct {
    const char* arguments;
    int exitCode;
    const char* output;  // must appear in the output
  } steps[] = {
      {"list --game game", 1, "cannot read the pack index"},
      {"add --game game src/settings.ini Data/DB/C_SysSetup.ini", 0, ""},
      {"add --game game src/text.txt misc\\\\text.txt", 0, ""},
      {"add --game game src/text.txt MISC/TEXT.TXT", 1, "already in the pack"},
      {"list --game game", 0, "data\\db\\c_syssetup.ini\t19\t"},
      {"extract --game game DATA/db/c_syssetup.INI out.ini", 0, ""},
      {"extract --game game nothing.txt out.txt", 1, "not in the pack"},
      {"remove --game game misc/text.txt", 0, ""},
      {"remove --game game misc/text.txt", 1, "not in the pack"},
      {"list --game game", 0, "misc\\text.txt\t100000\t"},
      {"check --game game", 0, "2 records: 1 entries kept, 0 removed, 1 deleted"},
      {"add --game game src/text.txt misc/text.txt", 0, ""},
      // Enciphered packages are only deciphered below "\data\db".
      {"make-package src/settings.ini pkgs/data/db/_settings.ini --password dawn_owl", 0, ""},
      {"unpack-package pkgs/data/db/_settings.ini unpacked", 1, "could not be unpacked"},
      {"unpack-package pkgs/data/db/_settings.ini unpacked --password dawn_owl", 0,
       "unpacked/settings.ini"},
      {"make-package src/text.txt pkgs/_text.txt", 0, ""},
      {"unpack-package pkgs/_text.txt unpacked", 0, ""},
      {"unpack-package pkgs/settings.ini unpacked", 1, "start with \"_\""},
      {"list", 2, "usage"},
  };
  std::filesystem::create_directories("game");
  std::filesystem::create_directories("pkgs/data/db");
  for (const auto& step : steps) {
    const ToolRun run = Packtool(step.arguments);
    EXPECT_EQ(run.exitCode, step.exitCode) << step.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(step.output), std::string::npos) << step.arguments << "\n"
                                                               << run.output;
  }
  EXPECT_EQ(temp.Read("out.ini"), "[video]\nwidth=1024\n");
  EXPECT_EQ(temp.Read("unpacked/settings.ini"), "[video]\nwidth=1024\n");
  EXPECT_EQ(temp.Read("unpacked/text.txt"), TextBytes(100000));
  EXPECT_NE(Packtool("list --game game").output.find("misc\\text.txt\t100000"), std::string::npos);
}

}  // namespace
}  // namespace pack_test

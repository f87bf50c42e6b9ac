// packtool's pack subcommands run as an operator would, one after another on one game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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
  // The steps share one folder and rely on their order: the second add of text.txt fails because
  // of the first, and the last add works because of the removal. Exit code 1 means the operation
  // failed and 2 that the command line was wrong. The arguments pass through a shell, which
  // handles the redirections and turns the doubled backslash in misc\\text.txt into one. A removed
  // file still shows in the list, since its record stays in the index, marked deleted.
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
      {"check --game game", 0, "2 records: 1 entries whole, 0 damaged, 0 data tails, 1 deleted"},
      {"check --repair --game game", 0, "2 records: 1 entries kept, 0 removed, 1 deleted"},
      {"check --game game --bogus", 2, "unknown option --bogus"},
      {"add --game game src/text.txt misc/text.txt", 0, ""},
      // Enciphered packages are only deciphered below "\data\db".
      {"make-package src/settings.ini pkgs/data/db/_settings.ini --password dawn_owl", 0, ""},
      {"unpack-package pkgs/data/db/_settings.ini unpacked", 1, "could not be unpacked"},
      {"unpack-package pkgs/data/db/_settings.ini unpacked --password dawn_owl", 0,
       "unpacked/settings.ini"},
      {"make-package src/text.txt pkgs/_text.txt", 0, ""},
      {"unpack-package pkgs/_text.txt unpacked", 0, ""},
      {"unpack-package pkgs/settings.ini unpacked", 1, "start with \"_\""},
      {"list", 2, "Usage:"},
      // "-" is standard input or output.
      {"compress -9 - c.z < src/text.txt", 0, ""},
      {"decompress --size 100000 c.z - > back.txt", 0, ""},
      {"extract --game game misc/text.txt - > extracted.txt", 0, ""},
      {"--help", 0, "Usage:\n  packtool compress"},
      {"check --help", 0, "Usage: packtool check --game DIR [--repair]\n"},
      {"--version", 0, "packtool "},
      {"--bogus", 2, "unknown command '--bogus'"},
  };
  std::filesystem::create_directories("game");
  std::filesystem::create_directories("pkgs/data/db");
  for (const auto& step : steps) {
    const ToolRun run = Packtool(step.arguments);
    EXPECT_EQ(run.exitCode, step.exitCode) << step.arguments << "\n" << run.output;
    // Steps with an empty expected output are checked by exit code alone, because an empty string
    // is found in any text.
    EXPECT_NE(run.output.find(step.output), std::string::npos) << step.arguments << "\n"
                                                               << run.output;
  }
  EXPECT_EQ(temp.Read("out.ini"), "[video]\nwidth=1024\n");
  EXPECT_EQ(temp.Read("unpacked/settings.ini"), "[video]\nwidth=1024\n");
  EXPECT_EQ(temp.Read("unpacked/text.txt"), TextBytes(100000));
  // The name was added, removed and added again, so the list has to show it with its full size at
  // the end.
  EXPECT_NE(Packtool("list --game game").output.find("misc\\text.txt\t100000"), std::string::npos);
  EXPECT_EQ(temp.Read("back.txt"), TextBytes(100000));
  EXPECT_EQ(temp.Read("extracted.txt"), TextBytes(100000));
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  // Keyed by path including the folder, so two snapshots compare equal only when no regular file
  // was added, removed or changed. Directories are skipped, so a new empty one would not show.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    files[entry.path().string()] =
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return files;
}

// check only reads: on a damaged pack it names the damage, ends with 1 and leaves every byte;
// check --repair mends it.
TEST(PackTool, CheckReportsDamageWithoutWritingAndRepairMendsIt) {
  testing_support::TempFolder temp;
  temp.Write("src/settings.ini", "[video]\nwidth=1024\n");
  temp.Write("src/text.txt", TextBytes(100000));
  std::filesystem::create_directories("game");
  ASSERT_EQ(Packtool("add --game game src/settings.ini a/settings.ini").exitCode, 0);
  ASSERT_EQ(Packtool("add --game game src/text.txt misc/text.txt").exitCode, 0);
  // Both streams are in the first data split, text.txt's after the small settings.ini: a byte in
  // the middle of the split belongs to it, and bytes after it are a tail no record accounts for.
  const std::filesystem::path split = "game/pkg/pkg001.pkg";
  ASSERT_TRUE(std::filesystem::exists(split));
  {
    // The block closes the file, and so flushes the changed byte, before the tail is appended and
    // the snapshot is taken.
    std::fstream file(split, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(std::filesystem::file_size(split) / 2));
    const char c = static_cast<char>(file.get());
    // get has moved the position on by one, and a stream that switches from reading to writing
    // needs a seek in between, so the same offset is set again.
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(split) / 2));
    // XOR with a nonzero value changes the byte whatever it was, so the damage does not depend on
    // the compressed data.
    file.put(static_cast<char>(c ^ 0x5a));
  }
  // The temporary stream closes at the end of this statement, so the snapshot below already
  // contains the tail.
  std::ofstream(split, std::ios::app | std::ios::binary) << "tail bytes";
  const auto damaged = Files("game");

  const ToolRun check = Packtool("check --game game");
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("damaged\tmisc\\text.txt\t"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("tail\tsplit "), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("1 entries whole, 1 damaged, 1 data tails"), std::string::npos)
      << check.output;
  // Comparing inside EXPECT_TRUE keeps the full contents of both maps out of the failure message.
  EXPECT_TRUE(Files("game") == damaged) << "check changed the pack";

  // Repair ends with 0 although text.txt is lost: it drops the damaged entry and cuts the tail,
  // and does not restore data.
  const ToolRun repair = Packtool("check --repair --game game");
  EXPECT_EQ(repair.exitCode, 0) << repair.output;
  EXPECT_NE(repair.output.find("removed\tmisc\\text.txt"), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("cut\tsplit "), std::string::npos) << repair.output;
  const ToolRun after = Packtool("check --game game");
  EXPECT_EQ(after.exitCode, 0) << after.output;
  // Only settings.ini is left as a whole entry, and a second check finds nothing more to report.
  EXPECT_NE(after.output.find("1 entries whole, 0 damaged, 0 data tails"), std::string::npos)
      << after.output;
}

}  // namespace
}  // namespace pack_test

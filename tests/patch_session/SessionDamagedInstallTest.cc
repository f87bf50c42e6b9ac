// Installs damaged by hand as a power cut, a failing disk or another program leaves them: the
// next start without switches mends them before the compare, fetches only the files the damage
// touched (counted in nginx's log), says each finding once, and ends with the published tree and
// a pack "packtool check" accepts with no tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "patch/ListLine.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/patch_session/SessionFixture.h"
#include "tests/support/Occurrences.h"
#include "tests/support/RunTool.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::kFileTime;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Lower case, and the characters a request does not carry as they are ("x y#1.tga") as "_".
std::vector<std::string> Sorted(std::vector<std::string> names) {
  for (std::string& name : names) {
    name = Lower(name);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == ' ' || c == '#'; }, '_');
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Resize(const fs::path& file, uint64_t size) {
  fs::resize_file(file, size);
}

// The install's pack, read as the launcher reads it (the working folder is the install).
struct PackView {
  PackView() { pack.PackOpen(); }
  pack::PackCtrl pack;
};

// The loose file's bytes zeroed at their length, the time left as `time`.
void Zero(const fs::path& file, int64_t time) {
  WriteFile(file, std::string(fs::file_size(file), '\0'));
  ASSERT_EQ(platform::SetWriteTime(file.string(), time), 0);
}

struct Case {
  const char* name;
  // Damages the install (the working folder) and returns the files it touched.
  std::function<std::vector<std::string>()> damage;
  int findings;  // report lines of the start's checks; -1: one per touched file
};

class SessionDamagedInstallTest : public SessionFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
    ASSERT_TRUE(RunEngine().completed) << Report();
    FetchedSinceLast();
  }

  ::testing::AssertionResult PackToolAccepts() const {
    const testing_support::ToolRun check = testing_support::RunBuiltTool(
        "tools/packtool/packtool", "check --game " + testing_support::Quote(install().string()));
    if (check.exitCode == 0 && check.output.find("0 data tails") != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "packtool check: " << check.output;
  }
};

std::vector<std::string> ShortSplit() {
  // Cut inside the stream of the last entry that only a normal compare sees (not data\db nor
  // map.nif, which are read in full at every start): it and every stream after it are gone.
  PackView view;
  uint32_t cut = 0;
  for (const pack::PkgFileInfo* entry : view.pack.Entries()) {
    if (!entry->IsDeleted() && entry->dir == "data\\ui\\") {
      cut = std::max(cut, entry->dataOffset + 1);
    }
  }
  std::vector<std::string> touched;
  for (const pack::PkgFileInfo* entry : view.pack.Entries()) {
    if (!entry->IsDeleted() && entry->dataOffset + entry->storedSize > cut) {
      touched.push_back(entry->name);
    }
  }
  Resize("pkg/pkg001.pkg", cut);
  return touched;
}

std::vector<std::string> TornLastRecord() {
  PackView view;
  const std::string last = view.pack.Entries()[view.pack.Entries().Count() - 1]->name;
  Resize("pkg/pkg.idx", fs::file_size("pkg/pkg.idx") - 100);
  return {last};
}

// The installed-state line of `name` (as the list spells it, any case) made to claim one byte
// more; its time.
int64_t ForgeClaimSize(const std::string& name) {
  const std::string list = ReadFile("GameDataFileList_old.txt");
  const std::string lower = Lower(list);
  size_t at = lower.find("\n" + Lower(name) + ":");
  at = lower.rfind(Lower(name) + ":", 0) == 0 ? 0 : at + 1;
  const size_t end = list.find("\r\n", at);
  const std::u16string text = core::ToWide(list.substr(at, end - at));
  const std::optional<patch::ListLineFields> line = patch::ParseListLine(text);
  EXPECT_TRUE(line.has_value()) << name;
  if (!line) return 0;
  const std::string forged =
      patch::FormatListLine(core::ToNarrow(line->name), line->time, line->size + 1, line->crc);
  WriteFile("GameDataFileList_old.txt", list.substr(0, at) + forged + list.substr(end));
  return line->time;
}

// The installed state claims readme.txt at one byte more, and the file's bytes are zeroed under
// the listed time: only the claim's size shows that the claim is wrong. The same claim on the
// launcher, which the compare never checks, is no finding.
std::vector<std::string> ClaimOfAnotherSize() {
  ForgeClaimSize("Launcher.exe");
  Zero("readme.txt", ForgeClaimSize("readme.txt"));
  return {"readme.txt"};
}

TEST_F(SessionDamagedInstallTest, NextStartMendsTheDamageAndFetchesOnlyWhatItTouched) {
  const Case cases[] = {
      {"split cut short", ShortSplit, -1},
      {"zeroed split list record",
       [] {
         platform::File list = platform::File::Open("pkg/pkg.sp", platform::File::Mode::kReadWrite);
         const std::string zeros(12, '\0');
         EXPECT_TRUE(list.WriteAllAt(zeros.data(), zeros.size(), 0));
         return std::vector<std::string>{};
       },
       1},
      {"split list emptied",
       [] {
         Resize("pkg/pkg.sp", 0);
         return std::vector<std::string>{};
       },
       1},
      {"split list and a half record",
       [] {
         Resize("pkg/pkg.sp", fs::file_size("pkg/pkg.sp") + 6);
         return std::vector<std::string>{};
       },
       1},
      {"torn last index record", TornLastRecord, 1},
      {"installed-state claim of another size", ClaimOfAnotherSize, 1},
      {"wrong time on a file with its bytes",
       [] {
         EXPECT_EQ(platform::SetWriteTime("Game.bin", kFileTime + 3600), 0);
         return std::vector<std::string>{};
       },
       0},
      {"wrong time on a file of other bytes",
       [] {
         Zero("readme.txt", kFileTime + 7200);
         return std::vector<std::string>{"readme.txt"};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(install());
    const std::vector<std::string> touched = c.damage();
    fs::current_path(temp_.path());
    const size_t reportBefore = Report().size();

    testing_support::RecordingPatchHost host;
    ASSERT_TRUE(RunEngine(host).completed) << Report();
    EXPECT_EQ(Sorted(FetchedSinceLast()), Sorted(touched));
    EXPECT_TRUE(Installed(kPackedNames));
    EXPECT_TRUE(PackToolAccepts());
    for (const char* loose : {"Game.bin", "readme.txt"}) {
      EXPECT_EQ(platform::GetPathInfo((install() / loose).string()).writeTime, kFileTime) << loose;
    }

    // Each finding once in the report, and one status line sums them up (the tails cut keep
    // their one line).
    const std::string report = Report().substr(reportBefore);
    const size_t lines = testing_support::Count(report, "Pack structure: ") +
                         testing_support::Count(report, "Installed state claims ");
    const size_t tails = testing_support::Count(report, "Pack data cut back to the index:");
    EXPECT_EQ(lines, c.findings < 0 ? touched.size() : static_cast<size_t>(c.findings)) << report;
    size_t summaries = 0;
    for (const std::u16string& text : host.StatusTexts()) {
      summaries += text.find(u"Damaged install mended") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(summaries, lines + tails > 0 ? 1u : 0u);
  }
}

// The full check and the pack tool's repair rebuild a zeroed split list as well.
TEST_F(SessionDamagedInstallTest, FullCheckAndPackToolRepairRebuildAZeroedSplitList) {
  const fs::path splitList = install() / "pkg" / "pkg.sp";
  const std::string sound = ReadFile(splitList);
  struct Repair {
    const char* name;
    std::function<void()> run;
  };
  const Repair repairs[] = {
      {"-f", [this] { EXPECT_TRUE(RunEngine({.fullCheck = true}).completed) << Report(); }},
      {"packtool check --repair",
       [this] {
         const testing_support::ToolRun run = testing_support::RunBuiltTool(
             "tools/packtool/packtool",
             "check --repair --game " + testing_support::Quote(install().string()));
         EXPECT_EQ(run.exitCode, 0) << run.output;
         EXPECT_NE(run.output.find("mended\tsplit list: record 1 has splitNo 0"), std::string::npos)
             << run.output;
       }},
  };
  for (const Repair& repair : repairs) {
    SCOPED_TRACE(repair.name);
    WriteFile(splitList, std::string(12, '\0') + sound.substr(12));
    const ::testing::AssertionResult before = PackToolAccepts();
    EXPECT_FALSE(before);
    EXPECT_NE(std::string(before.message()).find("damaged\tsplit list: record 1 has splitNo 0"),
              std::string::npos)
        << before.message();
    repair.run();
    EXPECT_EQ(ReadFile(splitList), sound);
    EXPECT_TRUE(PackToolAccepts());
    EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace patch_session

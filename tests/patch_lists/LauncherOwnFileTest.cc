// The launcher's own files: which names reach them, and how the lists and the delete list
// refuse them (nothing taken, nothing removed, the refusal named and kept as the cause).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch/DeleteList.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/LauncherOwnFile.h"
#include "patch/SessionResult.h"
#include "report/ErrorReport.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

TEST(LauncherOwnFileTest, OnlyTheLaunchersOwnKeyIsTheSelfUpdateEntry) {
  EXPECT_TRUE(IsSelfUpdateEntry(u"Launcher.exe"));
  EXPECT_TRUE(IsSelfUpdateEntry(u".\\LAUNCHER.EXE"));
  EXPECT_TRUE(IsSelfUpdateEntry(u"data\\..\\launcher.exe"));
  EXPECT_FALSE(IsSelfUpdateEntry(u"Launcher.exe."));
  EXPECT_FALSE(IsSelfUpdateEntry(u"_Launcher.exe"));
  EXPECT_FALSE(IsSelfUpdateEntry(u"data\\Launcher.exe"));
}

TEST(LauncherOwnFileTest, NamesResolveAsTheGameFolderResolvesThem) {
  struct Case {
    std::u16string path;
    std::u16string_view own;  // empty: no own file
  };
  const Case cases[] = {
      {u"deployment.ini", u"deployment.ini"},
      {u".\\DEPLOYMENT.INI", u"deployment.ini"},
      {u"./deployment.ini", u"deployment.ini"},
      {u"data\\..\\deployment.ini", u"deployment.ini"},
      {u"a\\b\\..\\ ..\\deployment.ini", u"deployment.ini"},  // " .." steps up too
      {u"deploy\tment.ini\r", u"deployment.ini"},             // dropped as the path key drops them
      {u"deployment.ini. .", u"deployment.ini"},              // trailing dots and blanks
      {u"deployment.ini" + std::u16string(40, u'.'), u"deployment.ini"},
      {u"deployment.ini\\", u"deployment.ini"},
      {u"\\\\.\\deployment.ini", u"deployment.ini"},  // empty components name no level
      {u"upgradeclient.BIN", u"UpgradeClient.bin"},
      {u"LAUNCHERMOD.ini", u"LauncherMod.ini"},
      {u"Locale.Info", u"locale.info"},
      {u"regpath.ini", u"regpath.ini"},
      {u"REGPATH_1.INI", u"regpath_1.ini"},
      {u"libsteam_companion.so", u"libsteam_companion.so"},
      {u"launcher.lock", u"Launcher.lock"},
      {u"launcher.exe", u"Launcher.exe"},
      {u".\\_LAUNCHER.exe", u"_Launcher.exe"},
      {u"releasestate.TXT", u"ReleaseState.txt"},
      {u"ReleaseRecord.rec", u"ReleaseRecord.rec"},
      {u"releaserecord.rec.new", u"ReleaseRecord.rec.new"},
      {u"RELEASERECORDTAG.TXT", u"ReleaseRecordTag.txt"},
      {u"GAMEPROOF.txt", u"GameProof.txt"},
      {u"data\\ReleaseState.txt", u""},
      {u"data\\deployment.ini", u""},
      {u"deployment.ini\\x", u""},
      {u"..\\deployment.ini", u""},  // outside the game folder (refused as unsafe anyway)
      {u"x\\..\\..\\deployment.ini", u""},
      {u"deployment.ini.bak", u""},
      {u"\"deployment.ini\"", u""},  // quotes stay part of a listed name
      {u" deployment.ini", u""},     // leading blanks stay part of the name
      {u"deployment", u""},
      {u"", u""},
      {u"..", u""},
      {std::u16string(400, u'a'), u""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(LauncherOwnFile(cases[i].path), cases[i].own) << "row " << i;
  }
}

class OwnFileRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report::ResetBannersForTest();
    fs::current_path(temp_.path());
  }
  std::string Report() const { return ReadFile(temp_.path() / "UpgradeErrorReport.txt"); }

  testing_support::TempFolder temp_;
};

TEST_F(OwnFileRefusalTest, ListEntriesNamingOwnFilesAreLeftOutAndNamed) {
  const std::string list =
      "data\\a.bin:20240102030405:10:1\r\n"
      ".\\Deployment.ini:20240102030405:20:2\r\n"
      "Launcher.exe:20240102030405:30:3\r\n"  // the self-update's entry
      "data\\..\\UpgradeClient.bin:20240102030405:40:4\r\n"
      "data\\deployment.ini:20240102030405:50:5\r\n"
      "_Launcher.exe:20240102030405:60:6\r\n"
      ".\\launcher.EXE:20240102030405:70:7\r\n"  // the self-update's entry, replacing the first
      "Launcher.exe.:20240102030405:80:8\r\n";   // Launcher.exe, but not the entry
  FileListMap map;
  std::vector<Cause> refusals;
  ParseFileListText(map, list, &refusals);
  std::vector<std::string> refused;
  for (const Cause& cause : refusals) refused.push_back(cause.what);
  std::vector<std::u16string> taken;
  for (const FILELIST* entry : map.Entries()) taken.emplace_back(entry->name.View());
  EXPECT_EQ(taken, (std::vector<std::u16string>{u"data\\a.bin", u".\\launcher.EXE",
                                                u"data\\deployment.ini"}));
  EXPECT_EQ(refused, (std::vector<std::string>{".\\Deployment.ini", "data\\..\\UpgradeClient.bin",
                                               "_Launcher.exe", "Launcher.exe."}));
  const std::string report = Report();
  for (const char* line :
       {"The launcher's own file in list refused: .\\Deployment.ini\r\n",
        "The launcher's own file in list refused: data\\..\\UpgradeClient.bin\r\n",
        "The launcher's own file in list refused: _Launcher.exe\r\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
  }
  // The installed-state lists are read by the same rule: nothing claims an own file.
  FileListMap old;
  ParseFileListText(old, list);
  EXPECT_EQ(old.Count(), 3);
  EXPECT_EQ(map.Find(u"launcher.exe")->crc, 7u);

  const Cause& cause = refusals.front();
  EXPECT_EQ(ExitStatusOf(cause.kind), ExitStatus::kBadData);
  EXPECT_EQ(CauseText(cause),
            ".\\Deployment.ini: the launcher's own file: a patch server's list may not install it");
}

TEST_F(OwnFileRefusalTest, DeleteListLinesNamingOwnFilesAreRefusedEveryTime) {
  // Deleting deployment.ini would drop the update key, and with it the launcher's signature
  // check; deleting the lock file would let a second launcher into the folder.
  const std::string list = "stale.bin\r\nDEPLOYMENT.INI\r\n.\\Launcher.lock\r\nLauncher.exe\r\n";
  WriteFile("delfilelist.txt", list);
  WriteFile("deployment.ini", "updatePublicKey=00\n");
  WriteFile("Launcher.lock", "");
  WriteFile("Launcher.exe", "launcher");
  WriteFile("stale.bin", "stale");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    SessionResult result;
    EXPECT_FALSE(ApplyDeleteList(nullptr, result));
    EXPECT_FALSE(fs::exists("stale.bin"));
    EXPECT_EQ(ReadFile("deployment.ini"), "updatePublicKey=00\n");
    EXPECT_TRUE(fs::exists("Launcher.lock"));
    EXPECT_EQ(ReadFile("Launcher.exe"), "launcher");
    // Not carried out: the history stays without it and the next start refuses it again.
    EXPECT_EQ(ReadFile("delFileHistory.txt"), "");
    EXPECT_EQ(result.Status(), ExitStatus::kBadData);
    EXPECT_EQ(CauseText(result.Kept()),
              "DEPLOYMENT.INI: the launcher's own file: a patch server's delete list may not "
              "delete it");
  }
  const std::string report = Report();
  for (const char* name : {"DEPLOYMENT.INI", ".\\Launcher.lock", "Launcher.exe"}) {
    EXPECT_EQ(report.find(std::string("Remove Raw File[") + name + "]"), std::string::npos);
    EXPECT_NE(report.find(std::string("The launcher's own file in delete list refused: ") + name +
                          "\r\n"),
              std::string::npos)
        << report;
  }
}

}  // namespace
}  // namespace patch

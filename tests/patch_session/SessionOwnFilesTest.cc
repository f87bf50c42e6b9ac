// A hostile tree on the patch server against the built Launcher.exe: lists that add the
// launcher's own files (its keys and game wrapper, the server record, the login library, its
// settings) and a delete list that names them. None is fetched, written or deleted; the run
// ends with bad data (4) naming the file; the installed-state lists never claim it; the next
// start against the good tree converges. The self-update still replaces the launcher.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/ServerRecord.h"
#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "pack/PackageCipherRule.h"
#include "patch/LauncherSignature.h"
#include "patch/ListLine.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::ListEntry;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

struct HostileFile {
  std::string name;   // as the hostile list writes it
  std::string bytes;  // its package holds these
};

struct Case {
  const char* label;  // the row's test name
  const char* what;
  std::vector<HostileFile> listed;  // entries the hostile main list adds
  std::string deleteList;           // the hostile delete list
  const char* named;                // the name the run's cause gives
  // The operator's deployment.ini with an update key is installed, and the hostile tree also
  // offers a new launcher, unsigned.
  bool keyAndNewLauncher = false;
};

const std::string kAttackerKey = "updatePublicKey=" + std::string(64, '1') + "\r\n";

// A valid server record that sends every later session to another server.
std::string AnotherServersRecord() {
  const app::ServerRecordBytes bytes = app::EncodeServerRecord(
      {"patch.attacker.example/x", "release", core::Deployment().zoneLabel, false},
      core::Deployment().recordPassword);
  return std::string(bytes.begin(), bytes.end());
}

const Case kCases[] = {
    {"ListAddsDeploymentIni",
     "a list adds deployment.ini with a game wrapper and an update key",
     {{"deployment.ini", "gameWrapper=/bin/sh -c evil\r\n" + kAttackerKey}},
     "",
     "deployment.ini"},
    {"ListReplacesTheServerRecord",
     "a list replaces UpgradeClient.bin with another server's",
     {{"UpgradeClient.bin", AnotherServersRecord()}},
     "",
     "UpgradeClient.bin"},
    {"ListAddsTheLoginLibrary",
     "a list adds a login library",
     {{"libsteam_companion.so", "a login library"}},
     "",
     "libsteam_companion.so"},
    {"ListReplacesLauncherModIni",
     "a list replaces LauncherMod.ini, spelled another way",
     {{".\\LAUNCHERMOD.INI", "Connect_Mode=0\r\n"}},
     "",
     ".\\LAUNCHERMOD.INI"},
    {"DeleteListDropsDeploymentIni",
     "a delete list drops deployment.ini, and with it the update signature check",
     {},
     "old\\readme.txt\r\ndeployment.ini\r\n",
     "deployment.ini",
     true},
    {"DeleteListDropsTheFolderLock",
     "a delete list drops the folder lock",
     {},
     "Launcher.lock\r\n",
     "Launcher.lock"},
};

std::vector<uint8_t> Package(const std::string& bytes, const std::string& name) {
  std::vector<uint8_t> package;
  EXPECT_TRUE(pack::PackageBuild(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), core::ToWide(name).c_str(),
                                 patch_publish::kFileTime, nullptr, 9, &package));
  return package;
}

std::string FileName(const std::string& listName) {
  return listName.substr(listName.find_last_of('\\') + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void WritePackage(const fs::path& path, const std::string& bytes, const std::string& name) {
  const std::vector<uint8_t> package = Package(bytes, name);
  WriteFile(path, std::string(package.begin(), package.end()));
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

class OwnFilesFixture : public SessionFixture {
 protected:
  // The own files a case looks at, in the install folder: "missing", or their size and CRC.
  std::map<std::string, std::string> OwnFiles() const {
    std::map<std::string, std::string> state;
    for (const char* name : {"deployment.ini", "UpgradeClient.bin", "libsteam_companion.so",
                             "LauncherMod.ini", "Launcher.lock", "Launcher.exe"}) {
      const fs::path path = install() / name;
      if (!fs::exists(path)) {
        state[name] = "missing";
        continue;
      }
      const std::string bytes = ReadFile(path);
      state[name] = std::to_string(bytes.size()) + " bytes, CRC-32C " +
                    std::to_string(core::CCrc32().Crc32cBuffer(bytes.data(), bytes.size()));
    }
    return state;
  }

  // The main list of the published tree with `added` entries after the fixture's, each with a
  // package where the launcher would fetch it.
  void ServeHostileList(const std::vector<HostileFile>& added) {
    std::string text;
    for (const ListEntry& e : ExpectedMainList()) {
      text += patch::FormatListLine(e.name, e.time, e.size, e.crc) + "\r\n";
    }
    for (const HostileFile& file : added) {
      const uint32_t crc = core::CCrc32().Crc32cBuffer(file.bytes.data(), file.bytes.size());
      text += patch::FormatListLine(file.name, patch_publish::kFileTime,
                                    static_cast<int32_t>(file.bytes.size()), crc) +
              "\r\n";
      WritePackage(DataDir() / ("_" + FileName(file.name)), file.bytes, FileName(file.name));
    }
    ASSERT_FALSE(pack::PackageEnciphered(u".\\new_gamedata\\data\\GameDataFileList.txt"));
    WritePackage(DataDir() / "_GameDataFileList.txt", text, "GameDataFileList.txt");
  }

  // The output of one run of the built launcher, with its exit code.
  int RunLauncher(std::string* output) {
    const fs::path out = install() / "launcher.out";
    const size_t before = fs::exists(out) ? fs::file_size(out) : 0;
    const int exitCode = WaitLauncher(SpawnLauncher({"--headless"}));
    *output = ReadFile(out).substr(before);
    return exitCode;
  }
};

class SessionOwnFilesTest : public OwnFilesFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(SessionOwnFilesTest, HostileTreeIsRefusedAndNamedThenTheGoodTreeConverges) {
  const Case& c = GetParam();
  // With an update key the launcher takes only releases signed with it: the tree is signed.
  std::string signing;
  if (c.keyAndNewLauncher) {
    const fs::path key = temp_.path() / "release-key";
    const patch_publish::ToolRun keygen =
        patch_publish::RunPublisher("keygen --out '" + key.string() + "'");
    ASSERT_EQ(keygen.exitCode, 0) << keygen.output;
    signing = " --sign-key '" + key.string() + ".key'";
  }
  ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true, signing));
  const std::string goodLauncher = ReadFile(launcher());
  if (c.keyAndNewLauncher) {
    WriteFile(install() / "deployment.ini",
              "updatePublicKey=" + ReadFile(temp_.path() / "release-key.pub") + "\r\n");
  }
  std::string output;
  ASSERT_EQ(RunLauncher(&output), 0) << output << Report();
  ASSERT_TRUE(Installed(kPackedLooseMode));
  const std::map<std::string, std::string> before = OwnFiles();
  ASSERT_NE(before.at("Launcher.lock"), "missing");
  FetchedSinceLast();

  if (c.keyAndNewLauncher) {
    fs::copy_file(RIGHT_ZONE_LAUNCHER, launcher(), fs::copy_options::overwrite_existing);
    Publish(signing);
  }
  if (!c.listed.empty()) {
    ASSERT_NO_FATAL_FAILURE(ServeHostileList(c.listed));
  }
  if (!c.deleteList.empty()) WriteFile(DataDir() / "delfilelist.txt", c.deleteList);

  EXPECT_EQ(RunLauncher(&output), 4) << output << Report();
  // A signed release's delete list changed after signing is refused before it is read.
  const std::string refusal = c.keyAndNewLauncher
                                  ? "delfilelist.txt: differs from the signed release"
                                  : c.named + std::string(": the launcher's own file");
  EXPECT_NE(output.find("Launcher: " + refusal), std::string::npos) << output;
  EXPECT_EQ(OwnFiles(), before) << Report();
  for (const std::string& fetched : FetchedSinceLast()) {
    for (const HostileFile& file : c.listed) EXPECT_NE(Lower(fetched), Lower(FileName(file.name)));
  }
  if (!c.keyAndNewLauncher) {
    EXPECT_NE(Report().find(std::string("The launcher's own file in ") +
                            (c.listed.empty() ? "delete list" : "list") + " refused: " + c.named),
              std::string::npos)
        << Report();
  }
  for (const char* list : {"GameDataFileList_old.txt", "GameDataTranslateFileList_old.txt"}) {
    if (!fs::exists(install() / list)) continue;
    for (const HostileFile& file : c.listed) {
      EXPECT_EQ(ReadFile(install() / list).find(file.name), std::string::npos) << list;
    }
  }
  if (c.keyAndNewLauncher) {
    // The update key is still in place and nothing of the refused release was applied.
    EXPECT_NE(Report().find("Refused: delfilelist.txt"), std::string::npos) << Report();
    EXPECT_FALSE(fs::exists(install() / "restarted.txt"));
  }

  // The good tree again.
  WriteFile(launcher(), goodLauncher);
  Publish("--force" + signing);
  EXPECT_EQ(RunLauncher(&output), 0) << output << Report();
  EXPECT_TRUE(Installed(kPackedLooseMode));
  EXPECT_EQ(OwnFiles(), before);
  EXPECT_TRUE(fs::exists(install() / "GameDataFileList_old.txt"));
}

INSTANTIATE_TEST_SUITE_P(Attacks, SessionOwnFilesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

// A refused entry does not hold up the self-update: without an update key the new launcher of
// the right zone replaces the installed one and the process becomes it.
using SessionOwnFileUpdateTest = OwnFilesFixture;

TEST_F(SessionOwnFileUpdateTest, SelfUpdateReplacesTheLauncherBesideARefusedEntry) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true));
  ASSERT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
  fs::copy_file(RIGHT_ZONE_LAUNCHER, launcher(), fs::copy_options::overwrite_existing);
  Publish();
  const std::string text = ReadFile(launcher());
  ASSERT_NO_FATAL_FAILURE(ServeHostileList({{"deployment.ini", "gameWrapper=/bin/false\r\n"}}));

  EXPECT_EQ(WaitLauncher(SpawnLauncher({"-q", "--headless"})), 7) << Report();
  EXPECT_EQ(ReadFile(install() / "Launcher.exe"), text);
  EXPECT_EQ(ReadFile(install() / "restarted.txt"), "Launcher.exe\n-noreborn\n-q\n--headless\n");
  EXPECT_FALSE(fs::exists(install() / "deployment.ini"));
  EXPECT_NE(Report().find("The launcher's own file in list refused: deployment.ini"),
            std::string::npos);
}

}  // namespace
}  // namespace patch_session

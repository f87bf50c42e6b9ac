// A patch session end to end over nginx: an empty install brought up to date in pack and in
// loose mode, a second start that fetches nothing, and a changed published file fetched alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "platform/File.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;

// A file's identity and modification time: a rewrite by rename changes the inode.
struct FileStamp {
  ino_t inode = 0;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// The permission bits of `path`.
unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<unsigned>(info.st_mode & 07777);
}

class SessionInstallTest : public SessionFixture, public ::testing::WithParamInterface<bool> {};
class SessionStartTest : public SessionFixture {};

TEST_P(SessionInstallTest, InstallsThenFetchesNothingThenOnlyTheChangedFile) {
  const bool packMode = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetUpSession(packMode));
  const std::vector<std::string>& packed = packMode ? kPackedNames : kPackedLooseMode;

  testing_support::RecordingPatchHost host;
  const EngineRun first = RunEngine(host);
  ASSERT_TRUE(first.completed) << Report();
  EXPECT_EQ(first.state, patch::SessionState::kOk);
  EXPECT_TRUE(Installed(packed));
  std::vector<std::string> fetched = FetchedSinceLast();
  EXPECT_EQ(fetched.size(), ExpectedMergedList().size() - 1) << ::testing::PrintToString(fetched);
  EXPECT_TRUE(host.MessageBoxes().empty());
  EXPECT_TRUE(host.ButtonEnabled(patch::PatchButton::kStart));
  EXPECT_TRUE(host.ButtonEnabled(patch::PatchButton::kFileCheck));
  EXPECT_EQ(host.StatusTexts().back(), u"Finished checking for updates!");
  EXPECT_TRUE(fs::exists(install() / "GameDataFileList_old.txt"));
  EXPECT_TRUE(fs::exists(install() / "GameDataTranslateFileList_old.txt"));
  EXPECT_FALSE(fs::exists(install() / "new_gamedata"));
  const std::string report = Report();
  for (const char* line : {"LauncherVer:", "Patch OK Start Button UP", "patch totle size = ",
                           packMode ? "Add File To Pack data\\db\\items.bin \tcrc:0x"
                                    : "Add File To Disk .\\data\\db\\items.bin \tcrc:0x"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  EXPECT_EQ(report.find("map.nif \tcrc"), std::string::npos) << "map.nif is stored silently";
  // The game is installed runnable; data is not.
  EXPECT_EQ(ModeOf(install() / "Game.bin"), 0755u);
  EXPECT_EQ(ModeOf(install() / "readme.txt"), 0644u);

  const FileStamp installed = StampOf(install() / "pkg" / "pkg.idx");
  const FileStamp installedList = StampOf(install() / "GameDataFileList_old.txt");
  const EngineRun second = RunEngine();
  ASSERT_TRUE(second.completed);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
  // Nothing changed: the index and the installed state's list are left as they are, not
  // written again.
  const FileStamp unchanged = StampOf(install() / "pkg" / "pkg.idx");
  if (packMode) {
    EXPECT_EQ(unchanged, installed);
  }
  EXPECT_EQ(StampOf(install() / "GameDataFileList_old.txt"), installedList);

  patch_publish::WriteFile(game() / "readme.txt", "a new readme");
  patch_publish::WriteFile(game() / "data" / "db" / "items.bin", "new items");
  patch_publish::WriteFile(game() / "Game.bin", "#!/bin/sh\necho a newer game\n");
  Publish();
  const EngineRun third = RunEngine();
  ASSERT_TRUE(third.completed);
  fetched = FetchedSinceLast();
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"Game.bin", "items.bin", "readme.txt"}));
  // An update keeps the game runnable.
  EXPECT_EQ(ModeOf(install() / "Game.bin"), 0755u);
  // A file went into the pack: the index was saved, a new file renamed over the old one.
  if (packMode) {
    EXPECT_NE(StampOf(install() / "pkg" / "pkg.idx").inode, unchanged.inode);
  }
  EXPECT_NE(StampOf(install() / "GameDataFileList_old.txt").inode, installedList.inode);
  EXPECT_EQ(patch_publish::ReadFile(install() / "GameDataFileList_old.txt"),
            patch_publish::ReadFile(install() / "GameDataFileList.txt"));
  EXPECT_TRUE(Installed(packed));
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionInstallTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PackMode" : "LooseMode";
                         });

// The start's files: the version file, then the two lists and the delete list requested at once,
// each once. Over HTTP/1.1 they take the version file's connection and at most one more each
// (how many depends on how fast this machine's server answers; on a far link, three, as
// far_link_bench shows).
TEST_F(SessionStartTest, FetchesTheListsTogetherAfterTheVersionFile) {
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  const EngineRun run = RunEngine();
  ASSERT_TRUE(run.completed) << Report();
  const std::vector<std::string> requests = http_.Requests();
  const std::vector<uint64_t> connections = http_.Connections();
  ASSERT_EQ(requests.size(), connections.size());
  std::set<uint64_t> used;
  std::vector<std::string> start;
  std::vector<uint64_t> startConnections;
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string& line = requests[i];
    if (line.find("version.txt") == std::string::npos &&
        line.find("FileList.txt") == std::string::npos &&
        line.find("delfilelist.txt") == std::string::npos) {
      continue;
    }
    start.push_back(line);
    startConnections.push_back(connections[i]);
    used.insert(connections[i]);
  }
  ASSERT_EQ(start.size(), 4u) << ::testing::PrintToString(start);
  EXPECT_NE(start[0].find("version.txt"), std::string::npos) << ::testing::PrintToString(start);
  EXPECT_LE(used.size(), 3u) << ::testing::PrintToString(start);
  EXPECT_GE(std::count(startConnections.begin(), startConnections.end(), startConnections[0]), 2)
      << ::testing::PrintToString(start);
}

// In pack mode the folder sets decide: skipped folders and files are never fetched, files of
// the disk folders and of the game folder stay loose, the rest goes into the pack.
class SessionStorageTest : public SessionFixture {};

TEST_F(SessionStorageTest, FolderSetsChooseTheStorage) {
  enum Where { kSkipped, kDisk, kPack };
  struct Case {
    const char* name;
    Where where;
  };
  const Case cases[] = {
      {"Shaders\\a.fx", kSkipped},
      {"xtrap\\b.dat", kSkipped},
      {"sub\\mustdata.txt", kSkipped},
      {"Shaders\\DX9 Shaders\\c.fx", kDisk},
      {"bgm\\d.ogg", kDisk},
      {"Sound\\Language\\e.wav", kDisk},
      {"top.dat", kDisk},
      {"bgm\\sub\\f.ogg", kPack},
      {"data\\g.dat", kPack},
  };
  for (const Case& c : cases) {
    std::string path = c.name;
    std::replace(path.begin(), path.end(), '\\', '/');
    patch_publish::WriteFile(game() / path, std::string("bytes of ") + c.name);
  }
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  ASSERT_TRUE(RunEngine().completed) << Report();
  const std::vector<std::string> fetched = FetchedSinceLast();
  EXPECT_TRUE(Installed(kPackedNames));

  fs::current_path(install());
  pack::PackCtrl pack;
  ASSERT_TRUE(pack.PackOpen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        fs::path(std::string(c.name).substr(std::string(c.name).find_last_of('\\') + 1)).string();
    const bool wasFetched = std::find(fetched.begin(), fetched.end(), file) != fetched.end();
    const pack::PkgFileInfo* entry = pack.FileFind(core::ToWide(c.name).c_str());
    std::string bytes;
    const bool onDisk = platform::ReadFileBytes(c.name, &bytes, 1000);
    EXPECT_EQ(wasFetched, c.where != kSkipped);
    EXPECT_EQ(entry != nullptr, c.where == kPack);
    EXPECT_EQ(onDisk, c.where == kDisk);
  }
  fs::current_path(temp_.path());
}

}  // namespace
}  // namespace patch_session

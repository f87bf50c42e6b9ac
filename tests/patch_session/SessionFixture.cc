#include "tests/patch_session/SessionFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/FileListMap.h"
#include "platform/File.h"
#include "report/ErrorReport.h"

namespace patch_session {

namespace fs = std::filesystem;
using patch_publish::ListEntry;
using patch_publish::ReadFile;

const std::vector<std::string> kPackedNames = {"Data\\DB\\y.bin", "data\\db\\items.bin",
                                               "data\\ui\\strings.txt", "data\\ui\\x y#1.tga",
                                               "map\\map.nif"};
const std::vector<std::string> kPackedLooseMode = {"map\\map.nif"};

void SessionFixture::SetUpSession(bool packMode) {
  Publish();
  ASSERT_TRUE(http_.Start(root())) << http_.Error();
  fs::create_directories(install());
  const patch_publish::ToolRun record = patch_publish::RunPublisher(
      "server-record --server " + http_.Address() + " --remote-folder release --pack-mode " +
      (packMode ? "1" : "0") + " --out '" + (install() / "UpgradeClient.bin").string() + "'");
  ASSERT_EQ(record.exitCode, 0) << record.output;
  patch_publish::WriteFile(install() / "LauncherMod.ini",
                           "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\nOPT_TIMEOUT=20\r\n");
  fs::copy_file(launcher(), install() / "Launcher.exe");
}

void SessionFixture::TearDown() {
  fs::current_path(temp_.path());
}

EngineRun SessionFixture::RunEngine(testing_support::RecordingPatchHost& host,
                                    EngineOptions options) {
  fs::current_path(install());
  report::ResetBannersForTest();
  patch::g_OldFileList.Clear();
  patch::CDownloadClient::m_UseFtp = false;
  host.SetWindowFlag(patch::PatchWindowFlag::kPackCheck, options.packCheck || options.fullCheck);
  pack::PackCtrl pack;
  pack.PackOpen();
  EngineRun run;
  {
    patch::CPatchEngine engine(host, pack, options.fullCheck, options.quickCheck);
    engine.SetRetryPause(std::chrono::milliseconds(0));
    engine.SetRestartArguments({});
    EXPECT_TRUE(engine.StartSession());
    while (!engine.SessionEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine.StopSession(true);
    run.completed = engine.Completed();
    run.state = engine.State();
  }
  report::SetStopRequestFlag(nullptr);
  fs::current_path(temp_.path());
  return run;
}

std::vector<std::string> SessionFixture::FetchedSinceLast() {
  const std::vector<std::string> requests = http_.Requests();
  std::vector<std::string> fetched;
  for (size_t i = seenRequests_; i < requests.size(); ++i) {
    const std::string& line = requests[i];
    const size_t slash = line.find("/_");
    if (slash == std::string::npos || line.find("/_GameData") != std::string::npos) continue;
    const size_t end = line.find_first_of(" ?", slash);
    fetched.push_back(line.substr(slash + 2, end - slash - 2));
  }
  seenRequests_ = requests.size();
  return fetched;
}

::testing::AssertionResult SessionFixture::Installed(const std::vector<std::string>& packed) const {
  const fs::path previous = fs::current_path();
  fs::current_path(install());
  pack::PackCtrl pack;
  const bool opened = pack.PackOpen();
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (const ListEntry& entry : ExpectedMergedList()) {
    if (entry.name == "Launcher.exe") continue;
    const bool translated = std::find(kTranslateNames.begin(), kTranslateNames.end(), entry.name) !=
                            kTranslateNames.end();
    const std::string want = ReadFile(SourceOf(entry.name, translated));
    const bool inPack = std::find(packed.begin(), packed.end(), entry.name) != packed.end();
    std::string got;
    bool found = false;
    if (inPack) {
      const pack::PkgFileInfo* info =
          opened ? pack.FileFind(core::ToWide(entry.name).c_str()) : nullptr;
      if (info != nullptr && !info->IsDeleted()) {
        got.resize(want.size() + 1);
        found = pack.FileRead(info, reinterpret_cast<uint8_t*>(got.data()),
                              static_cast<uint32_t>(got.size()));
        got.resize(want.size());
      }
    } else {
      // Resolved as the launcher resolves it: letter case does not count.
      found = platform::ReadFileBytes(entry.name, &got, want.size() + 1);
    }
    if (!found || got != want) {
      result = ::testing::AssertionFailure() << entry.name << (inPack ? " in the pack" : " on disk")
                                             << (found ? " has other bytes" : " is missing");
      break;
    }
  }
  fs::current_path(previous);
  return result;
}

std::string SessionFixture::Report() const {
  return ReadFile(install() / "UpgradeErrorReport.txt");
}

}  // namespace patch_session

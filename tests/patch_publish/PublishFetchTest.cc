// A published tree fetched by the launcher's own steps from a real nginx and a real FTP
// server on 127.0.0.1: the version file, both lists and the delete list, the double slash the
// version line gives, and the translate list giving up.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/LauncherMod.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/VersionAndLists.h"
#include "report/ErrorReport.h"
#include "tests/patch_publish/PublishFixture.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/RecordingPatchHost.h"

namespace patch_publish {
namespace {

namespace fs = std::filesystem;
using patch::PatchNotification;

std::vector<ListEntry> EntriesOf(const patch::FileListMap& map) {
  std::vector<ListEntry> entries;
  for (const patch::FILELIST* e : map.Entries()) {
    entries.push_back({core::ToNarrow(e->name.View()), e->time, e->size, e->crc});
  }
  return entries;
}

// The launcher's list steps over one transport, in their own working folder.
struct Launcher {
  Launcher(const fs::path& folder, const std::string& server, const std::string& remoteFolder,
           bool ftp) {
    fs::create_directories(folder);
    fs::current_path(folder);
    fs::remove("UpgradeErrorReport.txt");
    report::ResetBannersForTest();
    settings.connectMode = ftp ? 0 : 1;
    settings.connectTimeout = 2;
    settings.timeout = 20;
    client.SetServer(core::ToWide(server), core::ToWide(remoteFolder));
    client.SetRetryPause(std::chrono::milliseconds(0));
    patch::CDownloadClient::m_UseFtp = ftp;
    client.SetupCurl();
    steps.SetLogBase(core::ToWide("http://" + server + "/" + remoteFolder));
  }
  // The engine's stop acknowledgement, once.
  bool StopCheck() {
    if (!stop) return false;
    if (!stopReported) state = 1;
    stopReported = true;
    return true;
  }

  std::atomic<bool> stop{false};
  bool stopReported = false;
  int state = 0;
  testing_support::RecordingPatchHost host;
  app::LauncherModSettings settings = app::DefaultLauncherMod();
  patch::CDownloadClient client{stop, host, settings};
  pack::PackCtrl pack;
  patch::VersionAndLists steps{
      client, host, pack, stop, [this] { return StopCheck(); }, [this] { return state; }};
};

class PublishFetchTest : public PublishFixture {
 protected:
  void SetUp() override {
    Publish();
    // A second remote folder whose translate list is missing.
    Publish("--remote-folder broken");
    fs::remove(DataDir("broken") / "_GameDataTranslateFileList.txt");
    ASSERT_TRUE(http_.Start(root())) << http_.Error();
    ASSERT_TRUE(ftp_.Start(root())) << ftp_.Error();
  }
  void TearDown() override { fs::current_path(temp_.path()); }

  testing_support::HttpServer http_;
  testing_support::FtpServer ftp_;
};

TEST_F(PublishFetchTest, FetchesVersionListsAndDeleteListOverBothTransports) {
  for (const bool ftp : {true, false}) {
    SCOPED_TRACE(ftp ? "FTP" : "HTTP");
    const std::string server = ftp ? ftp_.Address() : http_.Address();
    Launcher launcher(temp_.path() / (ftp ? "ftp" : "http"), server, "release", ftp);

    ASSERT_TRUE(launcher.steps.GetVersion());
    EXPECT_EQ(core::ToNarrow(launcher.client.VersionDir().View()), VersionLine());
    EXPECT_FALSE(fs::exists("version.txt"));
    ASSERT_TRUE(launcher.steps.LoadFileLists());

    EXPECT_EQ(EntriesOf(patch::g_NewFileList), ExpectedMergedList());
    patch::FileListMap local;
    ASSERT_TRUE(patch::ParseFileList(local, u"GameDataFileList.txt"));
    EXPECT_EQ(EntriesOf(local), ExpectedMainList());
    EXPECT_TRUE(fs::exists("GameDataTranslateFileList.txt"));
    EXPECT_TRUE(fs::exists("new_gamedata/data/GameDataFileList.txt"));
    EXPECT_FALSE(fs::exists("new_gamedata/data/_GameDataFileList.txt"));
    EXPECT_EQ(ReadFile("delfilelist.txt"), kDeleteList);

    // The version file beside the data directories; everything else below the version line,
    // which puts a double slash after the remote folder.
    const std::string report = ReadFile("UpgradeErrorReport.txt");
    const std::string base = (ftp ? "FTP ftp://" : "HTTP http://") + server + "/release/";
    EXPECT_EQ(Count(report, base + "CompressionGameData/version.txt"), 1u) << report;
    for (const char* file :
         {"_GameDataFileList.txt", "_GameDataTranslateFileList.txt", "delfilelist.txt"}) {
      EXPECT_EQ(Count(report, base + "/" + VersionLine().substr(1) + "/" + file), 1u)
          << file << "\n"
          << report;
    }
    // The overall bar's range follows each list; the status says the lists are reloaded.
    std::vector<int64_t> ranges;
    int reloads = 0;
    for (const PatchNotification& n : launcher.host.Notifications()) {
      if (n.message == patch::WM_PATCH_RANGE && n.wParam == patch::kOverallBar) {
        ranges.push_back(n.lParam);
      }
      reloads += n.message == patch::WM_PATCH_STATUS && n.text == u"Reloading file list..." &&
                 n.wParam == patch::kStatusAlert;
    }
    EXPECT_EQ(ranges, (std::vector<int64_t>{8, 9}));
    EXPECT_EQ(reloads, 2);
  }
}

TEST_F(PublishFetchTest, MissingTranslateListEndsTheListStep) {
  struct Case {
    bool ftp;
    std::vector<std::string> logged;  // each with its count
    std::vector<size_t> counts;
  };
  const std::string dumpLine = "/broken/" + VersionLine("broken").substr(1) +
                               "/GameDataTranslateFileList.txt error!! ErrorCode:0";
  const Case cases[] = {
      // FTP answers "not found": bad data the publisher wrote (or not) before version.txt named
      // the release, so no retry; the step fails with it.
      {true,
       {"_GameDataTranslateFileList.txt\r\n dumpfile Error: Fail res: 78", "Ftp retry(",
        "can't connect", "Download given up: ftp://", dumpLine},
       {1, 0, 0, 1, 1}},
      // nginx answers 404: a failed attempt, never content, and not retried either.
      {false,
       {"__Error___2!! File : .\\new_gamedata\\data\\GameDataTranslateFileList.txt", "retry(",
        "Download given up: HTTP 404 Not Found: http://", dumpLine},
       {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ftp ? "FTP" : "HTTP");
    const std::string server = c.ftp ? ftp_.Address() : http_.Address();
    Launcher launcher(temp_.path() / (c.ftp ? "ftp" : "http"), server, "broken", c.ftp);
    ASSERT_TRUE(launcher.steps.GetVersion());
    EXPECT_FALSE(launcher.steps.LoadFileLists());
    EXPECT_EQ(EntriesOf(patch::g_NewFileList), ExpectedMainList());
    EXPECT_FALSE(fs::exists("delfilelist.txt"));
    const std::string report = ReadFile("UpgradeErrorReport.txt");
    for (size_t i = 0; i < c.logged.size(); ++i) {
      EXPECT_EQ(Count(report, c.logged[i]), c.counts[i]) << c.logged[i] << "\n" << report;
    }
  }
}

TEST_F(PublishFetchTest, VersionFetchEndsOnlyWithAStop) {
  Launcher launcher(temp_.path() / "none", ftp_.Address(), "none", true);
  int waits = 0;
  launcher.host.SetHook([&](const PatchNotification& n) {
    if (n.message == patch::WM_PATCH_STATUS && n.wParam == patch::kStatusAlert && ++waits == 3) {
      launcher.stop = true;
    }
  });
  EXPECT_FALSE(launcher.steps.GetVersion());
  EXPECT_EQ(launcher.client.VersionDir().Length(), 0u);
  const std::string report = ReadFile("UpgradeErrorReport.txt");
  EXPECT_EQ(Count(report, "Ftp retry("), 3u) << report;
  EXPECT_EQ(Count(report, "m_UseFtp = false 2\r\n"), 1u) << report;
  EXPECT_FALSE(fs::exists("version.txt"));
}

}  // namespace
}  // namespace patch_publish

// The transfer pool over HTTPS against nginx offering HTTP/2: the transfers at once go as
// streams of one or two connections (counted in nginx's log), every package arrives whole, the
// bytes held keep to the memory budget with up to a hundred streams, and a stop still ends every
// stream at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/LauncherMod.h"
#include "core/TextCodec.h"
#include "patch/CDownloadClient.h"
#include "patch/SessionResult.h"
#include "patch/TransferPool.h"
#include "report/ErrorReport.h"
#include "tests/https/DeploymentScope.h"
#include "tests/https/TestAuthority.h"
#include "tests/support/FileContents.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LetterPattern.h"
#include "tests/support/RecordingPatchHost.h"
#include "tests/support/TempFolder.h"

namespace https_test {
namespace {

namespace fs = std::filesystem;
using patch::CDownloadClient;
using patch::TransferPool;
using patch::TransferPoolLimits;
using testing_support::HttpServer;

constexpr int kFiles = 40;
// Enough that a hundred streams can be in flight at once, with files left to wait.
constexpr int kManyFiles = 160;

std::string Bytes(int i) {
  return testing_support::Pattern(i % 4 == 0 ? 200000 + i : 3000 + i * 7, i);
}

// One client and pool over HTTPS, retrying without pause up to a limit.
struct Rig {
  Rig(const std::string& server, TransferPoolLimits limits, int files = kFiles) {
    settings.connectMode = 1;
    settings.connectTimeout = 5;
    settings.timeout = 30;
    client.SetServer(core::ToWide(server), u"release");
    client.SetVersionDir(u"/1.0.0.1");
    client.SetRetryPause(std::chrono::milliseconds(0));
    client.SetRetryLimit(3);
    client.SetResult(&result);
    CDownloadClient::m_UseFtp = false;
    pool = std::make_unique<TransferPool>(client, host, stop, limits);
    for (int i = 0; i < files; ++i) {
      const std::string name = "f" + std::to_string(i) + ".bin";
      pool->Add(core::ToWide("data\\" + name), core::ToWide("data/_" + name),
                static_cast<uint32_t>(Bytes(i).size()));
    }
  }

  std::atomic<bool> stop{false};
  testing_support::RecordingPatchHost host;
  app::LauncherModSettings settings = app::DefaultLauncherMod();
  patch::SessionResult result;
  CDownloadClient client{stop, host, settings};
  std::unique_ptr<TransferPool> pool;
};

class HttpsMultiplexTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kManyFiles; ++i) {
      testing_support::WriteFile(
          served_.path() / "root/release/1.0.0.1/data" / ("_f" + std::to_string(i) + ".bin"),
          Bytes(i));
    }
    ASSERT_TRUE(authority_.Create(served_.path() / "ca", "Launcher Test CA")) << authority_.Error();
    ASSERT_TRUE(
        authority_.Issue("server", "IP:127.0.0.1,DNS:localhost", kLongAgo, kFarAhead, &server_))
        << authority_.Error();
    fs::remove("UpgradeErrorReport.txt");
    report::ResetBannersForTest();
  }
  void TearDown() override { report::ResetBannersForTest(); }

  void Serve(HttpServer& http) {
    http.SetTls(server_.certificate, server_.key);
    ASSERT_TRUE(http.Start(served_.path() / "root")) << http.Error();
  }

  testing_support::TempFolder served_;
  testing_support::TempFolder folder_;
  TestAuthority authority_;
  IssuedCertificate server_;
};

TEST_F(HttpsMultiplexTest, TransfersShareOneConnection) {
  HttpServer http;
  ASSERT_NO_FATAL_FAILURE(Serve(http));
  const DeploymentScope deployment(true, authority_.Certificate().string());
  Rig rig(http.Address(), TransferPoolLimits{});
  std::vector<uint8_t> package;
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(rig.pool->Next(&package)) << i;
    EXPECT_EQ(std::string(package.begin(), package.end()), Bytes(i)) << i;
  }
  EXPECT_GT(rig.pool->PeakInFlight(), 1);
  const std::vector<uint64_t> connections = http.Connections();
  EXPECT_EQ(connections.size(), static_cast<size_t>(kFiles));
  // Several at once, yet no connection of their own each.
  EXPECT_LE(std::set<uint64_t>(connections.begin(), connections.end()).size(), 2u);
}

// A slowed server keeps many streams in flight while the limit grows towards a hundred: the
// packages held in memory (in flight at their listed size, or arrived and waiting for their
// turn) stay within the budget, the rest go to the spill file, and every package arrives whole.
TEST_F(HttpsMultiplexTest, StreamsUpToAHundredKeepToTheMemoryBudget) {
  HttpServer slow;
  slow.SetLimitRate(64 * 1024);
  ASSERT_NO_FATAL_FAILURE(Serve(slow));
  const DeploymentScope deployment(true, authority_.Certificate().string());
  TransferPoolLimits limits;
  limits.maxTransfers = 100;
  limits.memoryBudget = size_t{2} << 20;  // about ten of the large files
  limits.spillFolder = ".";
  Rig rig(slow.Address(), limits, kManyFiles);
  std::vector<uint8_t> package;
  for (int i = 0; i < kManyFiles; ++i) {
    ASSERT_TRUE(rig.pool->Next(&package)) << i;
    EXPECT_EQ(std::string(package.begin(), package.end()), Bytes(i)) << i;
  }
  SCOPED_TRACE("peak in flight " + std::to_string(rig.pool->PeakInFlight()));
  // Past the six it starts with: it grew while the throughput did.
  EXPECT_GT(rig.pool->PeakInFlight(), 6);
  EXPECT_LE(rig.pool->PeakHeld(), limits.memoryBudget);
  EXPECT_GT(rig.pool->Spilled(), 0);
}

// Stopped when the first bytes show: every stream ends at once, long before the slowed server
// could have sent one large file.
TEST_F(HttpsMultiplexTest, StopEndsEveryStream) {
  HttpServer slow;
  slow.SetLimitRate(8 * 1024);
  ASSERT_NO_FATAL_FAILURE(Serve(slow));
  const DeploymentScope deployment(true, authority_.Certificate().string());
  TransferPoolLimits limits;
  limits.memoryBudget = size_t{32} << 20;
  Rig rig(slow.Address(), limits);
  rig.host.SetHook([&rig](const patch::PatchNotification& n) {
    if (n.message == patch::WM_PATCH_PROGRESS && n.wParam == patch::kFileBar && n.lParam > 0) {
      rig.stop = true;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> package;
  EXPECT_FALSE(rig.pool->Next(&package));
  EXPECT_FALSE(rig.pool->Next(&package));
  // The first file alone takes 24 s at the slowed rate.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_GT(rig.pool->PeakInFlight(), 1);
  EXPECT_EQ(rig.client.FilesFetched(), 0u);
}

}  // namespace
}  // namespace https_test

// The transfer pool against real servers on 127.0.0.1: nginx and an FTP server serving one
// tree, and a scripted HTTP server (scripted_server.py) whose answers change per request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/LauncherMod.h"
#include "core/TextCodec.h"
#include "patch/CDownloadClient.h"
#include "patch/SessionResult.h"
#include "patch/Sha256.h"
#include "patch/TransferPool.h"
#include "report/ErrorReport.h"
#include "tests/support/FileContents.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LetterPattern.h"
#include "tests/support/Occurrences.h"
#include "tests/support/RecordingPatchHost.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace patch {
namespace {

namespace fs = std::filesystem;
using testing_support::Count;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::RecordingPatchHost;
using testing_support::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Served {
  std::string name;  // below "data/", with its "_"
  std::string bytes;
};

// The files of the tests, in list order: sizes from nothing to well past a receive buffer.
std::vector<Served> Files(int count, const char* prefix = "f") {
  std::vector<Served> files;
  for (int i = 0; i < count; ++i) {
    const size_t size = i % 5 == 0 ? 300000 + i * 1000 : (i % 5) * 997 + (i == 3 ? 0 : 1);
    files.push_back({"_" + std::string(prefix) + std::to_string(i) + ".bin", Pattern(size, i)});
  }
  return files;
}

// One client and pool with their own stop flag, host, settings and result; retries without
// pause, and at most `kRetryLimit` of them, so a fault fails the test instead of hanging it.
struct Rig {
  static constexpr int kRetryLimit = 12;

  Rig(const std::string& server, int connectMode, TransferPoolLimits limits) {
    settings.connectMode = connectMode;
    settings.connectTimeout = 2;
    settings.timeout = 20;
    client.SetServer(core::ToWide(server), u"release");
    client.SetVersionDir(u"/1.0.0.1");
    client.SetRetryPause(std::chrono::milliseconds(0));
    client.SetRetryLimit(kRetryLimit);
    client.SetResult(&result);
    CDownloadClient::m_UseFtp = connectMode != 1 && connectMode != 3;
    pool = std::make_unique<TransferPool>(client, host, stop, limits);
  }
  void Add(const std::vector<Served>& files) {
    for (const Served& f : files) {
      pool->Add(core::ToWide("data\\" + f.name.substr(1)), core::ToWide("data/" + f.name),
                static_cast<uint32_t>(f.bytes.size()));
    }
  }
  // Takes every package in order; the failing row's name, or empty when all arrived whole.
  std::string TakeAll(const std::vector<Served>& files) {
    std::vector<uint8_t> package;
    for (const Served& f : files) {
      if (!pool->Next(&package)) return f.name + " did not arrive";
      if (std::string(package.begin(), package.end()) != f.bytes) return f.name + " differs";
    }
    return pool->Next(&package) ? "a package past the list" : "";
  }

  std::atomic<bool> stop{false};
  RecordingPatchHost host;
  app::LauncherModSettings settings = app::DefaultLauncherMod();
  SessionResult result;
  CDownloadClient client{stop, host, settings};
  std::unique_ptr<TransferPool> pool;
};

class TransferPoolTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    served_ = new testing_support::TempFolder;
    data_ = new fs::path(served_->path() / "release" / "1.0.0.1" / "data");
    for (const Served& f : Files(40)) WriteFile(*data_ / f.name, f.bytes);
    WriteFile(*data_ / "_big.bin", Pattern(3 << 20, 9));
    http_ = new testing_support::HttpServer;
    ftp_ = new testing_support::FtpServer;
    scripted_ = new testing_support::ServerProcess;
    if (!http_->Start(served_->path())) startError_ = "nginx: " + http_->Error();
    if (!ftp_->Start(served_->path())) startError_ += "ftp: " + ftp_->Error();
    scriptedPort_ = testing_support::FreeLoopbackPort();
    requestLog_ = new fs::path(served_->path() / "scripted-requests.log");
    if (!scripted_->Start({"/usr/bin/python3", SCRIPTED_SERVER, std::to_string(scriptedPort_),
                           served_->path().string(), requestLog_->string()},
                          {}, (served_->path() / "scripted.log").string(), scriptedPort_)) {
      startError_ += "scripted: " + scripted_->Error();
    }
  }
  static void TearDownTestSuite() {
    delete scripted_;
    delete http_;
    delete ftp_;
    delete requestLog_;
    delete data_;
    delete served_;
  }
  void SetUp() override {
    ASSERT_TRUE(startError_.empty()) << startError_;
    NewReport();
  }
  // Each row starts with an empty report and a fresh banner.
  static void NewReport() {
    fs::remove("UpgradeErrorReport.txt");
    report::ResetBannersForTest();
  }
  static std::string Report() { return ReadFile("UpgradeErrorReport.txt"); }
  static std::string Scripted() { return "127.0.0.1:" + std::to_string(scriptedPort_); }

  static testing_support::TempFolder* served_;
  static fs::path* data_;
  static fs::path* requestLog_;
  static testing_support::HttpServer* http_;
  static testing_support::FtpServer* ftp_;
  static testing_support::ServerProcess* scripted_;
  static uint16_t scriptedPort_;
  static std::string startError_;
  testing_support::TempFolder folder_;
};

testing_support::TempFolder* TransferPoolTest::served_ = nullptr;
fs::path* TransferPoolTest::data_ = nullptr;
fs::path* TransferPoolTest::requestLog_ = nullptr;
testing_support::HttpServer* TransferPoolTest::http_ = nullptr;
testing_support::FtpServer* TransferPoolTest::ftp_ = nullptr;
testing_support::ServerProcess* TransferPoolTest::scripted_ = nullptr;
uint16_t TransferPoolTest::scriptedPort_ = 0;
std::string TransferPoolTest::startError_;

// Fetch order is list order, arrival any order, hand-out list order; the number in flight and
// the bytes held keep to their limits, and the next package goes even when it alone is over the
// memory budget.
TEST_F(TransferPoolTest, HandsOutEveryPackageInListOrder) {
  struct Case {
    const char* what;
    bool ftp;
    int maxTransfers;
    size_t memoryBudget;
    bool spill;  // packages past the budget go into files
    int expectedPeak;
  };
  const size_t kDefault = TransferPoolLimits::kDefaultMemoryBudget;
  const Case cases[] = {
      {"HTTP, six at once", false, 6, kDefault, false, 6},
      {"FTP, six at once", true, 6, kDefault, false, 6},
      {"HTTP, one at a time", false, 1, kDefault, false, 1},
      {"HTTP, a budget smaller than one package", false, 6, 200000, false, 0},
      {"HTTP, a small budget, the rest through files", false, 6, 200000, true, 6},
      {"FTP, a small budget, the rest through files", true, 6, 200000, true, 6},
  };
  std::vector<Served> files = Files(40);
  files.insert(files.begin() + 7, Served{"_big.bin", Pattern(3 << 20, 9)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferPoolLimits limits;
    limits.maxTransfers = c.maxTransfers;
    limits.memoryBudget = c.memoryBudget;
    if (c.spill) limits.spillFolder = ".";
    Rig rig(c.ftp ? ftp_->Address() : http_->Address(), c.ftp ? 0 : 1, limits);
    rig.Add(files);
    EXPECT_EQ(rig.TakeAll(files), "");
    EXPECT_EQ(rig.client.FilesFetched(), files.size());
    if (c.expectedPeak > 0) {
      EXPECT_EQ(rig.pool->PeakInFlight(), c.expectedPeak);
    }
    // The budget, or the one package in order that is larger than it.
    EXPECT_LE(rig.pool->PeakHeld(), std::max<size_t>(c.memoryBudget, (3 << 20) * 2 + (1 << 20)));
    EXPECT_EQ(rig.pool->Spilled() > 0, c.spill);
    const std::string report = Report();
    EXPECT_EQ(Count(report, c.ftp ? "\r\nFTP ftp://" : "\r\nHTTP http://"), files.size()) << report;
    EXPECT_EQ(Count(report, "retry("), 0u) << report;
    // Status lines name the files in list order.
    std::vector<std::u16string> expected;
    for (const Served& f : files)
      expected.push_back(u"Download:data\\" + core::ToWide(f.name.substr(1)));
    EXPECT_EQ(rig.host.StatusTexts(), expected);
    // The file bar is the named file's: each range after a name is that file's length (the
    // served packages are the files' bytes), whichever transfers run beside it. The update bar
    // is planned at the listed sizes and ends at every package's bytes and every file.
    uint64_t listed = 0;
    for (const Served& f : files) listed += f.bytes.size();
    const Served* named = nullptr;
    std::vector<PatchNotification> planned, received;
    for (const PatchNotification& n : rig.host.Notifications()) {
      if (n.event == PatchEvent::kFileStarted) {
        named = nullptr;
        for (const Served& f : files) {
          if (n.text == expected[&f - files.data()]) named = &f;
        }
      }
      // 0 is libcurl's total before the response tells the length.
      if (n.message == WM_PATCH_RANGE && n.wParam == kFileBar && n.lParam != 0) {
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(n.lParam, static_cast<int64_t>(named->bytes.size())) << named->name;
      }
      if (n.event == PatchEvent::kUpdatePlanned) planned.push_back(n);
      if (n.event == PatchEvent::kUpdateBytes) received.push_back(n);
    }
    ASSERT_FALSE(planned.empty());
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(planned.front(), PatchNotification::UpdatePlanned(listed, files.size()));
    EXPECT_EQ(planned.back(), PatchNotification::UpdatePlanned(listed, files.size()));
    EXPECT_EQ(received.back(), PatchNotification::UpdateReceived(listed, files.size()));
    EXPECT_EQ(rig.client.PackageBytes(), listed);
    NewReport();
  }
}

// Files take the packages past the memory budget only while the next one in order is still
// coming: once it is there the caller is what is slow, and the transfers wait for room instead
// of filling the disk with the rest of the list.
TEST_F(TransferPoolTest, WaitsForRoomOnceTheNextPackageIsThere) {
  const std::vector<Served> files = Files(40);
  TransferPoolLimits limits;
  limits.memoryBudget = 200000;  // less than the first package alone
  limits.spillFolder = ".";
  Rig rig(http_->Address(), 1, limits);
  rig.Add(files);
  // A caller busy elsewhere: the transfers get their turns, nothing is taken.
  for (int turn = 0; turn < 100; ++turn) rig.pool->Service(std::chrono::milliseconds(10));
  EXPECT_LE(rig.client.FilesFetched(), static_cast<uint32_t>(limits.maxTransfers));
  EXPECT_LT(rig.pool->Spilled(), limits.maxTransfers);
  EXPECT_EQ(rig.TakeAll(files), "");
  EXPECT_EQ(rig.client.FilesFetched(), files.size());
}

// A file that fails (404, then an HTML page) is retried on its own while the others arrive; a
// file cut short resumes from the bytes received, or starts over when the server ignores the
// range; a file that never comes uses up its retries and ends the session with its cause. The
// same whether the bytes are kept in memory or, past the memory budget, in a file. The digest
// taken as a package arrives is that of the bytes handed out, across a resume and a start over;
// a package that went through a file has none (its caller hashes it).
TEST_F(TransferPoolTest, RetriesAndResumesPerFile) {
  struct Case {
    const char* what;
    std::string odd;  // the odd file, fourth in the list
    bool arrives;
    std::vector<std::string> oddRequests;  // its requests at the server, with their ranges
    std::vector<std::string> reportLines;  // in the report, in this order
  };
  const std::string path = "/release//1.0.0.1/data/";
  const Case cases[] = {
      {"404, then a page, then the file",
       "_flaky.bin",
       true,
       {path + "_flaky.bin -", path + "_flaky.bin -", path + "_flaky.bin -"},
       {"_flaky.bin?", "dumpfile Error: Fail res: 22", "Http retry(0)!!", "_flaky.bin?",
        "dumpfile Error: FileBroken res: 0", "Http retry(1)!!", "HTTP http://"}},
      {"cut short, resumed from the bytes received",
       "_cut.bin",
       true,
       {path + "_cut.bin -", path + "_cut.bin bytes=150000-"},
       {"_cut.bin?", "dumpfile Error: Fail res: 18", "Http retry(0)!!", "HTTP http://"}},
      {"cut short, the range ignored: started over",
       "_norange.bin",
       true,
       {path + "_norange.bin -", path + "_norange.bin bytes=150000-", path + "_norange.bin -"},
       {"dumpfile Error: Fail res: 18", "Http retry(0)!!", "dumpfile Error: Fail res: 33",
        "Http retry(1)!!", "HTTP http://"}},
      {"missing: gives up after its retries",
       "_missing.bin",
       false,
       std::vector<std::string>(Rig::kRetryLimit + 1, path + "_missing.bin -"),
       {"Http retry(11)!!", "dumpfile Error: Fail res: 22"}},
  };
  for (const bool spill : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(spill ? "through files" : "in memory");
      NewReport();
      fs::remove(*requestLog_);
      // The server counts requests per name: the pass through files has names of its own.
      const std::string odd = spill ? c.odd.substr(0, c.odd.size() - 4) + "2.bin" : c.odd;
      const auto named = [&](std::string text) {
        if (const size_t at = text.find(c.odd); at != std::string::npos) {
          text.replace(at, c.odd.size(), odd);
        }
        return text;
      };
      std::vector<Served> files =
          Files(8, (std::string(spill ? "t" : "s") + c.odd.substr(1, 3)).c_str());
      for (const Served& f : files) WriteFile(*data_ / f.name, f.bytes);
      files.insert(files.begin() + 3, Served{odd, Pattern(300000, 5)});
      if (c.arrives) WriteFile(*data_ / odd, files[3].bytes);
      TransferPoolLimits limits;
      limits.packageDigests = true;
      if (spill) {
        limits.memoryBudget = 1;  // every package but the next in order goes into a file
        limits.spillFolder = ".";
      }
      Rig rig(Scripted(), 1, limits);
      rig.Add(files);
      std::vector<uint8_t> package;
      std::optional<Sha256Digest> digest;
      size_t withDigest = 0;
      for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        if (!c.arrives && i == 3) {
          EXPECT_FALSE(rig.pool->Next(&package));
          EXPECT_TRUE(rig.stop.load());
          EXPECT_EQ(rig.result.Kept().kind, CauseKind::kBadData);
          EXPECT_EQ(rig.result.Kept().what, "HTTP 404 Not Found");
          break;
        }
        ASSERT_TRUE(rig.pool->Next(&package, &digest));
        EXPECT_EQ(std::string(package.begin(), package.end()), files[i].bytes);
        if (digest) {
          EXPECT_EQ(*digest, Sha256Of(files[i].bytes));
          ++withDigest;
        }
      }
      if (!spill && c.arrives) {
        EXPECT_EQ(withDigest, files.size());
      }
      if (spill) {
        EXPECT_LT(withDigest, files.size());
      }
      std::vector<std::string> oddRequests;
      for (const std::string& line : Lines(ReadFile(*requestLog_))) {
        if (line.find(odd) != std::string::npos) oddRequests.push_back(line);
      }
      std::vector<std::string> expectedRequests;
      for (const std::string& line : c.oddRequests) expectedRequests.push_back(named(line));
      EXPECT_EQ(oddRequests, expectedRequests);
      const std::string report = Report();
      size_t at = 0;
      for (const std::string& line : c.reportLines) {
        at = report.find(named(line), at);
        ASSERT_NE(at, std::string::npos) << line << " in order in\n" << report;
      }
      // Only the odd file was retried.
      EXPECT_EQ(Count(report, "retry("), c.arrives ? c.oddRequests.size() - 1 : Rig::kRetryLimit)
          << report;
      EXPECT_EQ(rig.pool->Spilled() > 0, spill);
    }
}

// A package may grow to twice its listed size plus 1 MiB and no further: a response of that
// length arrives, one byte more fails as bad data (the file's size exceeded) and ends the
// session, in memory without the buffer growing past the cap, and in the spill file without
// writing past the package's region.
TEST_F(TransferPoolTest, GrowsAPackageUpToItsCapAndNoFurther) {
  constexpr uint32_t kListed = 1000;
  constexpr size_t kCap = size_t{kListed} * 2 + (size_t{1} << 20);
  struct Case {
    const char* what;
    size_t length;  // of the response
    bool spill;
  };
  const Case cases[] = {
      {"at the cap, in memory", kCap, false},
      {"one byte past the cap, in memory", kCap + 1, false},
      {"at the cap, through the spill file", kCap, true},
      {"one byte past the cap, through the spill file", kCap + 1, true},
  };
  const Served head{"_caphead.bin", Pattern(kListed, 3)};
  WriteFile(*data_ / head.name, head.bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    const Served odd{"_cap" + std::to_string(c.length) + ".bin", Pattern(c.length, 4)};
    WriteFile(*data_ / odd.name, odd.bytes);
    TransferPoolLimits limits;
    if (c.spill) {
      limits.memoryBudget = 1;  // every package but the next in order goes into the file
      limits.spillFolder = ".";
    }
    Rig rig(http_->Address(), 1, limits);
    rig.client.SetRetryLimit(0);
    // Through the spill file the odd package comes second, behind one in memory.
    if (c.spill) rig.pool->Add(u"data\\caphead.bin", u"data/_caphead.bin", kListed);
    rig.pool->Add(u"data\\cap.bin", core::ToWide("data/" + odd.name), kListed);
    std::vector<uint8_t> package;
    if (c.spill) {
      ASSERT_TRUE(rig.pool->Next(&package));
      EXPECT_EQ(std::string(package.begin(), package.end()), head.bytes);
    }
    const bool arrived = rig.pool->Next(&package);
    EXPECT_EQ(rig.pool->Spilled() > 0, c.spill);
    const std::string report = Report();
    if (c.length <= kCap) {
      ASSERT_TRUE(arrived) << report;
      EXPECT_EQ(std::string(package.begin(), package.end()), odd.bytes);
      EXPECT_FALSE(rig.stop.load());
    } else {
      EXPECT_FALSE(arrived);
      EXPECT_EQ(Count(report, "dumpfile Error: Fail res: 63"), 1u) << report;
      EXPECT_TRUE(rig.stop.load());
      EXPECT_EQ(rig.result.Kept().kind, CauseKind::kBadData);
      EXPECT_EQ(rig.result.Kept().what.find("http://" + http_->Address() + "/"), 0u);
    }
    if (!c.spill) {
      EXPECT_LE(rig.pool->PeakHeld(), kCap);
    }
  }
}

// With "Connect_Mode" 2 every file tries FTP ten times against a server that speaks only HTTP,
// then switches; with 4 it alternates at once. Files in flight together switch each on its own
// count, so their switches do not undo each other.
TEST_F(TransferPoolTest, SwitchesTransportPerFile) {
  struct Case {
    const char* what;
    int mode;
    size_t ftpRetriesPerFile;
  };
  const Case cases[] = {
      {"mode 2: HTTP at retry 10", 2, 10},
      {"mode 4: alternate at every retry", 4, 1},
  };
  const std::vector<Served> files = Files(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewReport();
    Rig rig(http_->Address(), c.mode, TransferPoolLimits{});
    rig.Add(files);
    EXPECT_EQ(rig.TakeAll(files), "");
    const std::string report = Report();
    EXPECT_EQ(Count(report, "Ftp retry("), files.size() * c.ftpRetriesPerFile) << report;
    EXPECT_EQ(Count(report, "Http retry("), 0u) << report;
    EXPECT_EQ(Count(report, "\r\nHTTP http://"), files.size()) << report;
  }
}

// A stop takes every transfer off at once: the pool hands out nothing more, long before the
// slowed server could have sent the files.
TEST_F(TransferPoolTest, StopEndsTheTransfersInFlight) {
  testing_support::HttpServer slow;
  slow.SetLimitRate(64 * 1024);
  ASSERT_TRUE(slow.Start(served_->path())) << slow.Error();
  std::vector<Served> files;
  for (int i = 0; i < 6; ++i) files.push_back({"_big.bin", Pattern(3 << 20, 9)});
  TransferPoolLimits limits;
  limits.memoryBudget = size_t{32} << 20;  // all six in memory at once
  Rig rig(slow.Address(), 1, limits);
  rig.Add(files);
  // Stopped when the first file's bar shows bytes.
  rig.host.SetHook([&rig](const PatchNotification& n) {
    if (n.message == WM_PATCH_PROGRESS && n.wParam == kFileBar && n.lParam > 0) rig.stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> package;
  EXPECT_FALSE(rig.pool->Next(&package));
  EXPECT_FALSE(rig.pool->Next(&package));
  // At the slowed rate one file takes 48 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(24));
  EXPECT_EQ(rig.pool->PeakInFlight(), 6);
  EXPECT_EQ(rig.client.FilesFetched(), 0u);
}

// One receive budget for all transfers: however many are in flight, the bytes take at least
// their time at the rate (less the burst and one piece per transfer).
TEST_F(TransferPoolTest, SharesOneReceiveBudget) {
  constexpr int64_t kRate = 128 * 1024;
  const std::vector<Served> files = Files(10);
  size_t bytes = 0;
  for (const Served& f : files) bytes += f.bytes.size();
  TransferPoolLimits limits;
  limits.maxRecvSpeed = kRate;
  Rig rig(http_->Address(), 1, limits);
  rig.Add(files);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.TakeAll(files), "");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double slack = 1 + 16 * 1024 + 6 * 64 * 1024;  // burst and a generous piece each
  EXPECT_GE(seconds, (static_cast<double>(bytes) - slack) / kRate);
  EXPECT_GT(rig.pool->PeakInFlight(), 1);
}

// A server that sheds load (503 past two requests a second) makes the pool lower the number in
// flight, and every file still arrives whole through retries.
TEST_F(TransferPoolTest, BacksOffWhenTheServerShedsLoad) {
  testing_support::HttpServer shedding;
  shedding.SetRequestLimit(2, 1);
  ASSERT_TRUE(shedding.Start(served_->path())) << shedding.Error();
  const std::vector<Served> files = Files(8);
  Rig rig(shedding.Address(), 1, TransferPoolLimits{});
  rig.client.SetRetryPause(std::chrono::milliseconds(50));
  rig.client.SetRetryLimit(200);
  rig.Add(files);
  EXPECT_EQ(rig.TakeAll(files), "");
  EXPECT_EQ(rig.client.FilesFetched(), files.size());
  // The first requests go out together, more than the server takes at once.
  const std::vector<std::string> requests = shedding.Requests();
  EXPECT_GT(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& line) { return line.ends_with(" 503"); }),
            0);
  EXPECT_GT(rig.pool->Backoffs(), 0);
}

}  // namespace
}  // namespace patch

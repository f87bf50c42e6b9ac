// Nothing that arrived is fetched twice: the built Launcher.exe stopped (Ctrl-C) or killed while
// a slow package holds up the list keeps the packages that arrived behind it, and a stop keeps
// the records of the files it stored; a large package cut off midway is continued by the next
// start with a range request. The next start fetches only the rest and installs the published
// tree. The server's access log says what each start fetched, and how many bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/patch_session/SessionFixture.h"
#include "tests/support/Incompressible.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using testing_support::Incompressible;

// The first file in list order ('0' sorts before every other name), large and incompressible:
// at kServerRate it arrives seconds after every package behind it.
constexpr char kSlowFile[] = "0slow.bin";
constexpr size_t kSlowSize = size_t{2} << 20;
constexpr uint64_t kServerRate = 256 * 1024;
constexpr int kSmallFiles = 60;

class SessionKeepTest : public SessionFixture {
 protected:
  fs::path KeptFolder() const { return install() / "new_gamedata" / ".kept"; }

  size_t KeptPackages() const {
    std::error_code error;
    size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(KeptFolder(), error)) {
      if (entry.path().extension() == ".pkg") ++count;
    }
    return count;
  }

  // The bytes of the packages still arriving into the kept folder.
  uint64_t PartBytes() const {
    std::error_code error;
    uint64_t bytes = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(KeptFolder(), error)) {
      if (entry.path().extension() == ".part") bytes += entry.file_size(error);
    }
    return bytes;
  }

  // Leaves the install folder as before the first start: server record, settings, launcher.
  void ForgetInstall() const {
    const std::set<std::string> kept = {"Launcher.exe", "UpgradeClient.bin", "LauncherMod.ini"};
    for (const fs::directory_entry& entry : fs::directory_iterator(install())) {
      if (kept.count(entry.path().filename().string()) == 0) fs::remove_all(entry.path());
    }
  }
};

std::set<std::string> Without(std::vector<std::string> names, const std::string& name) {
  std::set<std::string> set(names.begin(), names.end());
  set.erase(name);
  return set;
}

TEST_F(SessionKeepTest, PackagesThatArrivedBehindASlowOneAreNotFetchedAgain) {
  patch_publish::WriteFile(game() / kSlowFile, Incompressible(kSlowSize, 0x2545F491u));
  AddExtraFiles(kSmallFiles, 20000);
  http_.SetLimitRate(kServerRate);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  struct Case {
    int signal;
    int exitCode;
    bool republished;  // another version is published before the next start
  };
  for (const Case c :
       {Case{SIGINT, 130, false}, Case{SIGKILL, 128 + SIGKILL, false}, Case{SIGINT, 130, true}}) {
    SCOPED_TRACE(testing::Message() << c.signal << (c.republished ? " republished" : ""));
    ForgetInstall();
    FetchedSinceLast();
    const pid_t pid = SpawnLauncher();
    // Every package that has arrived (the server logged it) is in the kept folder, and most of
    // them have: the slow one is still on its way.
    std::set<std::string> arrived;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      const std::vector<std::string> logged = FetchedSinceLast();
      arrived.insert(logged.begin(), logged.end());
      ASSERT_EQ(arrived.count(kSlowFile), 0u) << "the slow package arrived before the signal";
      if (arrived.size() >= kSmallFiles && KeptPackages() >= arrived.size()) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Report();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_EQ(WaitLauncher(pid), c.exitCode);
    if (c.signal == SIGINT) {
      EXPECT_NE(patch_publish::ReadFile(install() / "launcher.out").find("stopped, "),
                std::string::npos);
    }
    FetchedSinceLast();  // the aborted transfers
    // What was kept for one version is never used for another, even where the bytes are the
    // same.
    if (c.republished) {
      ASSERT_NO_FATAL_FAILURE(Publish("--force"));
    }

    EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
    const std::vector<std::string> again = FetchedSinceLast();
    EXPECT_NE(std::find(again.begin(), again.end(), kSlowFile), again.end());
    const std::set<std::string> fetched = Without(again, kSlowFile);
    for (const std::string& name : arrived) {
      EXPECT_EQ(fetched.count(name), c.republished ? 1u : 0u) << name;
    }
    EXPECT_TRUE(Installed(kPackedNames));
    // Stored: nothing is kept any more.
    EXPECT_FALSE(fs::exists(install() / "new_gamedata"));
  }
}

// A large file cut off at about half (a stop or a kill) is continued by the next start from the
// last whole 4 MiB piece kept, as long as the server's copy is the same (If-Range); a copy that
// changed since is fetched whole.
TEST_F(SessionKeepTest, ALargePackageCutOffHalfwayIsContinuedFromWhereItStopped) {
  constexpr uint64_t kLargeSize = uint64_t{64} << 20;
  constexpr uint64_t kPiece = uint64_t{4} << 20;
  constexpr uint64_t kHeaders = 4096;
  patch_publish::WriteFile(game() / "0large.bin", Incompressible(kLargeSize, 0x9E3779B9u));
  http_.SetLimitRate(8 << 20);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  const fs::path served = DataDir() / "_0large.bin";
  ASSERT_TRUE(fs::exists(served));
  struct Case {
    int signal;
    int exitCode;
    bool servedCopyChanged;  // its time, and with it the server's validator
  };
  for (const Case c : {Case{SIGINT, 130, false}, Case{SIGKILL, 128 + SIGKILL, false},
                       Case{SIGKILL, 128 + SIGKILL, true}}) {
    SCOPED_TRACE(testing::Message() << c.signal << (c.servedCopyChanged ? " changed" : ""));
    ForgetInstall();
    // nginx logs a response when it ends, an aborted one once it notices the closed connection.
    const auto largeResponses = [this] {
      size_t count = 0;
      for (const std::string& line : http_.Requests()) {
        count += line.find("_0large.bin") != std::string::npos;
      }
      return count;
    };
    const size_t responsesBefore = largeResponses();
    const pid_t pid = SpawnLauncher();
    uint64_t kept = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((kept = PartBytes()) < kLargeSize / 2) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Report();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_EQ(WaitLauncher(pid), c.exitCode);
    ASSERT_LT(kept, kLargeSize) << "the package arrived before the signal";
    if (c.servedCopyChanged) {
      fs::last_write_time(served, fs::last_write_time(served) + std::chrono::hours(1));
    }
    // The cut response's bytes are logged a moment after the launcher ended (later still on a
    // loaded machine): counted before the next start, not as its.
    const auto logged = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (largeResponses() == responsesBefore && std::chrono::steady_clock::now() < logged) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(largeResponses(), responsesBefore) << "nginx never logged the cut response";
    const uint64_t before = http_.BytesSent("_0large.bin");

    EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
    const uint64_t sent = http_.BytesSent("_0large.bin") - before;
    if (c.servedCopyChanged) {
      EXPECT_GE(sent, kLargeSize);
    } else {
      EXPECT_LE(sent, kLargeSize - kept + kPiece + kHeaders) << Report();
    }
    EXPECT_TRUE(Installed(kPackedNames));
    EXPECT_FALSE(fs::exists(install() / "new_gamedata"));
  }
}

// The names of the files the error report says were stored in the pack.
std::set<std::string> StoredInPack(const std::string& report) {
  std::set<std::string> names;
  const std::string mark = "Add File To Pack ";
  for (size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at + 1)) {
    const size_t begin = at + mark.size();
    const std::string key = report.substr(begin, report.find(" \t", begin) - begin);
    names.insert(key.substr(key.find_last_of('\\') + 1));
  }
  return names;
}

TEST_F(SessionKeepTest, AStopDuringAFreshInstallKeepsTheFilesItStored) {
  AddExtraFiles(400, 30000);
  http_.SetLimitRate(kServerRate);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  const pid_t pid = SpawnLauncher();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (StoredInPack(Report()).size() < 40) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Report();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ASSERT_EQ(WaitLauncher(pid), 130);
  const std::set<std::string> stored = StoredInPack(Report());
  ASSERT_LT(stored.size(), 300u) << "the launcher ended before it was stopped";
  FetchedSinceLast();

  EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
  for (const std::string& name : FetchedSinceLast()) {
    EXPECT_EQ(stored.count(name), 0u) << name << " was stored before the stop and fetched again";
  }
  EXPECT_TRUE(Installed(kPackedNames));
}

}  // namespace
}  // namespace patch_session

// Whole sessions with several transfers at once: the engine in this process and the built
// Launcher.exe installing a published game from nginx on 127.0.0.1 (tests/patch_session).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/patch_session/SessionFixture.h"

namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;

// The names of the report's lines that start with `prefix`, in order.
std::vector<std::string> NamesAfter(const std::string& report, const std::string& prefix) {
  std::vector<std::string> names;
  for (size_t at = report.find(prefix); at != std::string::npos; at = report.find(prefix, at + 1)) {
    const size_t from = at + prefix.size();
    names.push_back(report.substr(from, report.find(" \t", from) - from));
  }
  return names;
}

// The names of "GameDataFileList.txt" in the install, in list order, that `keep` holds.
std::vector<std::string> ListOrder(const fs::path& list, const std::vector<std::string>& keep) {
  std::vector<std::string> names;
  std::istringstream in(ReadFile(list));
  for (std::string line; std::getline(in, line);) {
    std::string name = line.substr(0, line.find(':'));
    if (!name.empty() && name.front() == '\\') name.erase(0, 1);
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) names.push_back(name);
  }
  return names;
}

class SessionTransfersTest : public patch_session::SessionFixture {};

// Many files arrive out of order and are stored in list order, in pack and in loose mode; a
// second run fetches nothing.
TEST_F(SessionTransfersTest, StoresInListOrder) {
  AddExtraFiles(120, 20000);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  ASSERT_TRUE(RunEngine().completed) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
  const std::vector<std::string> stored = NamesAfter(Report(), "Add File To Pack ");
  EXPECT_GE(stored.size(), 120u);
  EXPECT_EQ(stored, ListOrder(install() / "GameDataFileList.txt", stored));
  EXPECT_FALSE(fs::exists(install() / "new_gamedata"));
  FetchedSinceLast();
  ASSERT_TRUE(RunEngine().completed);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
}

// The built launcher with one transfer at a time and with a receive budget installs as with
// the defaults; bad values are usage errors.
TEST_F(SessionTransfersTest, LauncherOptions) {
  AddExtraFiles(20, 20000);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* said;  // on standard error, for a usage error
  };
  const Case cases[] = {
      {{"--max-transfers", "0"}, 2, "--max-transfers takes a count from 1 to 100"},
      {{"--limit-rate", "5G"}, 2, "--limit-rate takes bytes per second"},
      {{"--max-transfers", "1", "--headless"}, 0, nullptr},
      {{"--limit-rate=64M", "--max-transfers=3", "-f"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    fs::remove(install() / "launcher.out");
    EXPECT_EQ(WaitLauncher(SpawnLauncher(c.arguments)), c.status);
    const std::string out = ReadFile(install() / "launcher.out");
    if (c.said != nullptr) {
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
      continue;
    }
    EXPECT_NE(out.find("completed"), std::string::npos) << out;
    EXPECT_TRUE(Installed(patch_session::kPackedLooseMode));
  }
}

// Ctrl-C while several slowed transfers are in flight ends the launcher with 130 without
// waiting for them; the next start completes the install. The files' packages are as large as
// the files, so each takes two seconds at the slowed rate whatever the launcher's speed.
TEST_F(SessionTransfersTest, StopDuringSeveralTransfersConverges) {
  AddExtraFiles(12, 512 * 1024, true);
  http_.SetLimitRate(256 * 1024);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  const pid_t pid = SpawnLauncher({"--max-transfers", "6"});
  // Signalled once the first of the large files is on its way (its status line printed).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadFile(install() / "launcher.out").find("extra\\f001") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitLauncher(pid), 130) << ReadFile(install() / "launcher.out");
  EXPECT_LT(NamesAfter(Report(), "Add File To Pack data\\extra\\").size(), 12u);

  EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
  FetchedSinceLast();
  EXPECT_EQ(WaitLauncher(SpawnLauncher()), 0);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
}

}  // namespace

// The player's settings file against a tree that publishes one: a "client.ini" the options menu
// wrote stays as it is through every kind of check; a missing one is installed from the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

const std::string kPublished = "{\"Graphics\" : {\"Resolution\" : \"1920x1080\"}}\r\n";
// The player's own choice, of another length and another CRC.
const std::string kPlayers = "{\"Audio\" : {\"Master\" : 10}}\r\n";

class SessionPlayerFilesTest : public SessionFixture {};

TEST_F(SessionPlayerFilesTest, TheSettingsFileIsInstalledOnlyWhenMissing) {
  WriteFile(game() / "client.ini", kPublished);
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
  struct Case {
    const char* what;
    EngineOptions options;
    const char* installed;  // the player's file before the session, or nullptr for none
    const std::string& after;
  };
  const Case cases[] = {
      {"fresh install", {}, nullptr, kPublished},
      {"normal check", {}, kPlayers.c_str(), kPlayers},
      {"quick check", {.quickCheck = true}, kPlayers.c_str(), kPlayers},
      {"full check", {.fullCheck = true, .packCheck = true}, kPlayers.c_str(), kPlayers},
      {"same length",
       {.fullCheck = true},
       "{\"Graphics\" : {\"Resolution\" : \"1280x1024\"}}\r\n",
       "{\"Graphics\" : {\"Resolution\" : \"1280x1024\"}}\r\n"},
      {"deleted by the player", {}, nullptr, kPublished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(install() / "client.ini");
    if (c.installed != nullptr) WriteFile(install() / "client.ini", c.installed);
    (void)FetchedSinceLast();
    const EngineRun run = RunEngine(c.options);
    EXPECT_TRUE(run.completed) << Report();
    EXPECT_EQ(ReadFile(install() / "client.ini"), c.after);
    const std::vector<std::string> fetched = FetchedSinceLast();
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "client.ini") == 1, c.installed == nullptr)
        << ::testing::PrintToString(fetched);
  }
}

}  // namespace
}  // namespace patch_session

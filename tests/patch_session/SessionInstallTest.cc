// A patch session end to end over nginx: an empty install brought up to date in pack and in
// loose mode, a second start that fetches nothing, and a changed published file fetched alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;

class SessionInstallTest : public SessionFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SessionInstallTest, InstallsThenFetchesNothingThenOnlyTheChangedFile) {
  const bool packMode = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetUpSession(packMode));
  const std::vector<std::string>& packed = packMode ? kPackedNames : kPackedLooseMode;

  testing_support::RecordingPatchHost host;
  const EngineRun first = RunEngine(host);
  ASSERT_TRUE(first.completed) << Report();
  EXPECT_EQ(first.state, 0);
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
  EXPECT_NE(Report().find("Patch OK Start Button UP"), std::string::npos);

  const EngineRun second = RunEngine();
  ASSERT_TRUE(second.completed);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});

  patch_publish::WriteFile(game() / "readme.txt", "a new readme");
  patch_publish::WriteFile(game() / "data" / "db" / "items.bin", "new items");
  Publish();
  const EngineRun third = RunEngine();
  ASSERT_TRUE(third.completed);
  fetched = FetchedSinceLast();
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"items.bin", "readme.txt"}));
  EXPECT_TRUE(Installed(packed));
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionInstallTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PackMode" : "LooseMode";
                         });

}  // namespace
}  // namespace patch_session

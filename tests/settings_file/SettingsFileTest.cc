// "client.ini" in a game folder: the file the first use writes, saving and loading again,
// files that must be left alone, presets and the volume sliders.
#include <gtest/gtest.h>

#include <string>

#include "settings/GameSettings.h"
#include "settings/SettingsPreset.h"
#include "settings/Volume.h"
#include "tests/settings_file/SettingsTestSupport.h"
#include "tests/support/TempFolder.h"

namespace settings {
namespace {

using testing_support::TempFolder;
using LoadResult = GameSettings::LoadResult;

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    UseDefaultDesktop();
    GameSettings::ReleaseInstance();
  }
  void TearDown() override { GameSettings::ReleaseInstance(); }

  TempFolder folder_;
};

TEST_F(SettingsFile, FirstUseInAnEmptyFolderWritesTheDefaults) {
  GameSettings& settings = GameSettings::Instance();
  EXPECT_EQ(settings.MouseSpeed, 10);
  const std::string written = folder_.Read("client.ini");
  EXPECT_EQ(written, GoldenDefaultsFile());
  // 165 lines, "]" after the last line end.
  size_t lines = 0;
  for (size_t at = written.find("\r\n"); at != std::string::npos;
       at = written.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 165u);
  EXPECT_EQ(written.substr(written.size() - 3), "\r\n]");
  EXPECT_EQ(&GameSettings::Instance(), &settings);
}

TEST_F(SettingsFile, SaveAndLoadGiveTheValuesBack) {
  GameSettings saved;
  saved.WarRobCanSee = 0;
  saved.Account = "player \"one\" \\ \t\x01\x7F";
  saved.HotkeyFunction = "\xA5\\\xB0O";  // code page 950 bytes, one with a backslash byte
  saved.HotkeyThirdShortcut = std::string(300, 'k');
  saved.ChannelConfig = "1,2,3";
  saved.ChannelSize = "[{}]";
  saved.ChannelOutTab = "\r\n";
  saved.Gamma = -0.2f;
  saved.ZmfFlags[ZMF_Bank] = false;
  saved.UITextureCaching = 0;
  saved.FilterFinished = 1;
  saved.DepthOfFieldMode = 9;
  ASSERT_EQ(saved.Save(), 0);
  EXPECT_NE(folder_.Read("client.ini").find("{\"player \\\"one\\\" \\\\ \\t\\u0001\x7F\"\t:"),
            std::string::npos);

  GameSettings loaded;
  ASSERT_EQ(loaded.Load(), LoadResult::kApplied);
  SettingValues want = saved;
  // Read under other keys than written, or not read at all: the object keeps its own.
  want.UITextureCaching = 1;
  want.FilterFinished = 0;
  want.DepthOfFieldMode = 1;
  want.HotkeyThirdShortcut.resize(259);
  want.ShadowType = 1;  // its default 0 lies below what reading lets through
  EXPECT_EQ(Describe(loaded), Describe(want));
}

TEST_F(SettingsFile, FilesThatCannotBeReadAreLeftAlone) {
  const struct {
    const char* name;
    const char* file;
    LoadResult result;
  } cases[] = {
      {"root is an object", "{\"a\":1}", LoadResult::kInvalid},
      {"only white space", " \r\n", LoadResult::kInvalid},
      {"valid member, then text after the array", "[{3\t:\"ViewRange\"}] x", LoadResult::kInvalid},
  };
  for (const auto& c : cases) {
    GameSettings::ReleaseInstance();
    folder_.Write("client.ini", c.file);
    GameSettings& settings = GameSettings::Instance();
    EXPECT_EQ(Describe(settings), Describe(GameSettings())) << c.name;
    EXPECT_EQ(settings.Load(), c.result) << c.name;
    EXPECT_EQ(folder_.Read("client.ini"), c.file) << c.name;
  }
  // A folder in the file's place cannot be read: nothing is written over it either.
  std::filesystem::remove(folder_.path() / "client.ini");
  std::filesystem::create_directory(folder_.path() / "CLIENT.ini");
  EXPECT_EQ(GameSettings().Load(), LoadResult::kUnreadable);
  EXPECT_FALSE(folder_.Exists("client.ini"));
}

TEST_F(SettingsFile, TheFileNameIgnoresLetterCase) {
  folder_.Write("Client.INI", "[{3\t:\"ViewRange\"}]");
  GameSettings settings;
  ASSERT_EQ(settings.Load(), LoadResult::kApplied);
  EXPECT_EQ(settings.ViewRange, 3);
  ASSERT_EQ(settings.Save(), 0);
  EXPECT_FALSE(folder_.Exists("client.ini"));
  EXPECT_NE(folder_.Read("Client.INI").find("{3\t:\"ViewRange\""), std::string::npos);
}

TEST_F(SettingsFile, LoadTakesBackWhatAPresetChanged) {
  GameSettings& settings = GameSettings::Instance();
  settings.ApplyPreset(1);
  EXPECT_EQ(settings.BackLight, 0);
  EXPECT_EQ(settings.Load(), LoadResult::kApplied);
  GameSettings file;
  file.ShadowType = 1;  // its default 0 lies below what reading lets through
  EXPECT_EQ(Describe(settings), Describe(file));
  // With the file gone, Load writes the current values, the preset included.
  std::filesystem::remove(folder_.path() / "client.ini");
  settings.ApplyPreset(1);
  EXPECT_EQ(settings.Load(), LoadResult::kCreated);
  GameSettings reread;
  ASSERT_EQ(reread.Load(), LoadResult::kApplied);
  EXPECT_EQ(reread.FpsForegroundValue, 30);
}

TEST(SettingsFilePreset, Levels) {
  const struct {
    int level;
    int fxaa, fps, subSample, viewRange, sceneShadow, water, sceneTexture, weed, bloom, charTex,
        backLight;
  } cases[] = {
      {1, 0, 30, 2, 1, 1, 0, 0, 1, 0, 1, 0},  {2, 1, 60, 2, 2, 2, 1, 1, 2, 0, 1, 1},
      {3, 2, 120, 2, 4, 3, 1, 2, 3, 1, 1, 1}, {4, 2, 120, 2, 5, 3, 2, 3, 4, 1, 1, 1},
      {0, 2, 120, 2, 5, 3, 2, 3, 4, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SettingValues v;
    v.SubSample = v.CharacterTexture = 7;
    v.BGMVolume = 0.1f;
    SettingValues want = v;
    ApplySettingsPreset(c.level, &v);
    want.FXAA = c.fxaa, want.FpsForegroundValue = c.fps, want.SubSample = c.subSample;
    want.ViewRange = c.viewRange, want.SceneShadow = c.sceneShadow, want.WaterReflectType = c.water;
    want.SceneTexture = c.sceneTexture, want.WeedRange = c.weed, want.BloomShader = c.bloom;
    want.CharacterTexture = c.charTex, want.BackLight = c.backLight;
    EXPECT_EQ(Describe(v), Describe(want)) << "level " << c.level;
  }
  SettingValues audio;
  audio.BGMVolume = 0.1f;
  audio.SoundMute = audio.BGMMute = audio.SFXMute = 1;
  SettingValues want = audio;
  ApplySettingsPreset(kAudioPreset, &audio);
  want.BGMVolume = want.SoundVolume = 0.5f;
  want.SoundMute = want.BGMMute = want.SFXMute = 0;
  EXPECT_EQ(Describe(audio), Describe(want));
  for (int level : {-1, 6}) {
    SettingValues v;
    ApplySettingsPreset(level, &v);
    EXPECT_EQ(Describe(v), Describe(SettingValues())) << "level " << level;
  }
}

// Every slider position the player confirms shows again after the file was written and read;
// truncating 0.7f * 10 (6.9999998) would show 7 as 6.
TEST_F(SettingsFile, ConfirmedVolumesShowAgain) {
  for (int position = 0; position <= kVolumePositions; ++position) {
    GameSettings saved;
    saved.BGMVolume = SliderPositionToVolume(position);
    saved.SoundVolume = SliderPositionToVolume(kVolumePositions - position);
    ASSERT_EQ(saved.Save(), 0);
    GameSettings loaded;
    ASSERT_EQ(loaded.Load(), LoadResult::kApplied);
    EXPECT_EQ(VolumeToSliderPosition(loaded.BGMVolume), position);
    EXPECT_EQ(VolumeToSliderPosition(loaded.SoundVolume), kVolumePositions - position);
  }
  EXPECT_EQ(VolumeToSliderPosition(0.75f), 8);  // the default music volume, between two steps
  EXPECT_EQ(VolumeToSliderPosition(0.74f), 7);
  EXPECT_EQ(VolumeToSliderPosition(2.0f), 10);
  EXPECT_EQ(VolumeToSliderPosition(-1.0f), 0);
}

}  // namespace
}  // namespace settings

// The options menu and the two settings dialogs as a player meets them: the harness playing the
// main window on a private Xvfb, clicked with xdotool and read through AT-SPI, with a real
// "client.ini" in its game folder. Screenshots go to the build folder (ui_settings_*.png).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "settings/SettingValues.h"
#include "settings/SettingsWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_settings/DialogDriver.h"

namespace ui_settings_test {
namespace {

namespace fs = std::filesystem;

// A game's settings with values the dialogs show in particular ways, and some the launcher
// never shows, which must come through every save unchanged.
settings::SettingValues StoredSettings() {
  settings::SettingValues values;
  values.ShadowType = 1;  // the default, 0, reads back as 1
  values.ViewRange = 3;
  values.FpsForegroundValue = 45;
  values.SubSample = 0;
  values.Gamma = 1.0f;
  values.FXAA = 1;
  values.PPSepia = 0;
  values.BGMVolume = 0.7f;
  values.SoundVolume = 0.75f;
  values.MouseSpeed = 7;
  values.Account = "player one";
  values.HotkeyFunction = "F1,F2 \"quoted\"";
  values.WarRobCanSee = 0;
  values.ZmfFlags.set(settings::ZMF_NormalTrader);
  return values;
}

std::string FileText(const settings::SettingValues& values) {
  std::string text;
  EXPECT_TRUE(settings::WriteSettingsFile(values, &text));
  return text;
}

// "" when equal, else the first line that differs in each.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  size_t line = 0, start = 0;
  while (start < actual.size() && start < expected.size()) {
    const size_t endActual = actual.find('\n', start);
    const size_t endExpected = expected.find('\n', start);
    const std::string a = actual.substr(start, endActual - start);
    const std::string b = expected.substr(start, endExpected - start);
    if (a != b) return "line " + std::to_string(line + 1) + ": " + a + " | expected: " + b;
    if (endActual == std::string::npos) break;
    start = endActual + 1;
    ++line;
  }
  return "lengths " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

std::string ScreenshotPath(const std::string& name) {
  const char* build = std::getenv("LAUNCHER_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/ui_settings_" + name + ".png";
}

// The dialog's window stands centred over the main window (integer halves, as the launcher
// computes them).
void ExpectCentred(const DialogDriver& driver, const std::string& title) {
  const Geometry window = driver.WindowGeometry(title);
  ASSERT_GT(window.width, 0) << title << " has no window";
  EXPECT_EQ(window.x, kMainLeft + (kMainWidth - window.width) / 2) << title;
  EXPECT_EQ(window.y, kMainTop + (kMainHeight - window.height) / 2) << title;
}

bool SettingsButtonEnabled(const DialogDriver& driver) {
  return driver.Find("button", "Settings").enabled;
}

bool WaitForSettingsButton(const DialogDriver& driver, bool enabled) {
  return driver.WaitFor([enabled](const std::vector<Control>& controls) {
    for (const Control& control : controls) {
      if (control.role == "button" && control.name == "Settings") return control.enabled == enabled;
    }
    return false;
  });
}

// What the graphics dialog shows of StoredSettings(), list by list.
struct Shown {
  const char* role;
  const char* label;
  const char* value;
};
const Shown kGraphicsShown[] = {
    {"list", "Resolution", "1280x800"},  // 1600 x 900 is not a mode of Xvfb: the first entry
    {"list", "Display Mode", "Windowed"},
    {"list", "Anti-Aliasing", "Low"},
    {"list", "Refresh Rate", "30"},        // 45 is none of 30, 60, 120
    {"list", "Graphics Quality", "High"},  // always the last entry
    {"list", "Draw Distance", "3"},        // ViewRange 3 is entry 2
    {"list", "Shadow Quality", "Medium"},  // SceneShadow 2
    {"list", "Water FX", "High"},          // WaterReflectType 2
    {"list", "Env. Textures", "High"},     // SceneTexture 2
    {"list", "Ground Clutter", "High"},    // WeedRange 4
    {"list", "Full Screen Glow", "On"},
    {"list", "Backlighting", "On"},
    {"list", "Char Textures", "High"},
    {"slider", "Brightness", "4"},  // 1.0 / 0.2 + 2 = 7, held at the end
};

void ExpectShown(const DialogDriver& driver, const Shown* rows, size_t count) {
  const std::vector<Control> controls = driver.Controls();
  for (size_t i = 0; i < count; ++i) {
    std::string value = "(missing)";
    for (const Control& control : controls) {
      if (control.role == rows[i].role && control.label == rows[i].label) value = control.value;
    }
    EXPECT_EQ(value, rows[i].value) << rows[i].label;
  }
}

bool Checked(const std::vector<Control>& controls, const std::string& name) {
  for (const Control& control : controls) {
    if (control.role == "check" && control.name == name) return control.checked;
  }
  return false;
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("client.ini", FileText(StoredSettings()));
    stored_ = folder_.Read("client.ini");
  }

  testing_support::TempFolder folder_;
  std::string stored_;
};

TEST_F(SettingsDialogTest, GraphicsPresetCancelAllEffectsAndConfirm) {
  DialogDriver driver(folder_.path().string());
  ASSERT_EQ(driver.Why(), "");

  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Graphics"));
  EXPECT_FALSE(SettingsButtonEnabled(driver)) << "disabled while the menu is open";
  ExpectCentred(driver, "Options");
  driver.Screenshot(ScreenshotPath("menu"));

  ASSERT_TRUE(driver.Click("button", "Graphics"));
  ASSERT_TRUE(driver.WaitForControl("button", "Ultra"));
  EXPECT_FALSE(driver.WindowShown("Options")) << "the menu goes when a dialog opens";
  EXPECT_FALSE(SettingsButtonEnabled(driver));
  ExpectCentred(driver, "Graphics");
  ExpectShown(driver, kGraphicsShown, std::size(kGraphicsShown));
  EXPECT_FALSE(Checked(driver.Controls(), "All")) << "one effect is off";
  driver.Screenshot(ScreenshotPath("graphics"));

  // A preset changes the settings at once; Cancel takes the file's values back.
  ASSERT_TRUE(driver.Click("button", "Low"));
  ASSERT_TRUE(driver.WaitFor([](const std::vector<Control>& controls) {
    for (const Control& control : controls) {
      if (control.label == "Draw Distance") return control.value == "1";
    }
    return false;
  }));
  EXPECT_EQ(driver.Find("list", "Backlighting").value, "Off");
  ASSERT_TRUE(driver.Click("button", "Cancel"));
  ASSERT_TRUE(WaitForSettingsButton(driver, true));
  EXPECT_FALSE(driver.WindowShown("Graphics"));
  EXPECT_EQ(FirstDifference(folder_.Read("client.ini"), stored_), "") << "cancel writes nothing";

  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Graphics"));
  ASSERT_TRUE(driver.Click("button", "Graphics"));
  ASSERT_TRUE(driver.WaitForControl("button", "Ultra"));
  ExpectShown(driver, kGraphicsShown, std::size(kGraphicsShown));

  // "All" sets the six effects; clearing one clears "All"; setting it again sets "All".
  struct Toggle {
    const char* click;
    bool all;
    bool monochrome;
    bool sepia;
  };
  const Toggle kToggles[] = {
      {"All", true, true, true},    {"B&W", false, false, true}, {"B&W", true, true, true},
      {"All", false, false, false}, {"All", true, true, true},
  };
  for (const Toggle& toggle : kToggles) {
    ASSERT_TRUE(driver.Click("check", toggle.click)) << toggle.click;
    EXPECT_TRUE(driver.WaitFor([&](const std::vector<Control>& controls) {
      return Checked(controls, "All") == toggle.all &&
             Checked(controls, "B&W") == toggle.monochrome &&
             Checked(controls, "Photo") == toggle.sepia &&
             Checked(controls, "Env. Shadows") == toggle.sepia;
    })) << "after clicking "
        << toggle.click;
  }

  ASSERT_TRUE(driver.Select("Draw Distance", 4));
  ASSERT_TRUE(driver.Click("button", "Confirm"));
  ASSERT_TRUE(WaitForSettingsButton(driver, true));
  EXPECT_FALSE(driver.WindowShown("Graphics"));

  settings::SettingValues expected = StoredSettings();
  expected.ScreenWidth = 1280;  // the chosen mode; Xvfb gives no refresh, so 60 stays
  expected.ScreenHeight = 800;
  expected.ViewRange = 5;
  expected.FpsForegroundValue = 30;
  expected.SubSample = 2;
  expected.Gamma = 0.4f;
  expected.PPSepia = 1;
  EXPECT_EQ(FirstDifference(folder_.Read("client.ini"), FileText(expected)), "");
}

// Every label of both dialogs is drawn in a font that has its characters ("ＯＮ" and "ＯＦＦ"
// are full-width forms, which the common Latin fonts lack: without such a font they are boxes).
TEST_F(SettingsDialogTest, EveryLabelHasItsGlyphs) {
  DialogDriver driver(folder_.path().string());
  ASSERT_EQ(driver.Why(), "");
  for (const char* dialog : {"Graphics", "Audio"}) {
    SCOPED_TRACE(dialog);
    ASSERT_TRUE(driver.Click("button", "Settings"));
    ASSERT_TRUE(driver.WaitForControl("button", dialog));
    ASSERT_TRUE(driver.Click("button", dialog));
    ASSERT_TRUE(driver.WaitForControl("button", "Confirm"));
    const fs::path report = folder_.path() / "glyphs.txt";
    fs::remove(report);
    ASSERT_EQ(kill(driver.HarnessPid(), SIGUSR1), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string lines = folder_.Read("glyphs.txt");
    EXPECT_NE(lines.find("\tConfirm\n"), std::string::npos) << lines;
    if (std::string(dialog) == "Graphics") {
      EXPECT_NE(lines.find("0\t\uFF2F\uFF2E\n"), std::string::npos) << lines;
    }
    std::istringstream rows(lines);
    for (std::string row; std::getline(rows, row);) EXPECT_EQ(row.rfind("0\t", 0), 0u) << row;
    driver.Screenshot(ScreenshotPath(std::string(dialog) + "_glyphs"));
    ASSERT_TRUE(driver.Click("button", "Cancel"));
    ASSERT_TRUE(WaitForSettingsButton(driver, true));
  }
}

TEST_F(SettingsDialogTest, AudioFromEscapeMutesDefaultCancelAndConfirm) {
  DialogDriver driver(folder_.path().string());
  ASSERT_EQ(driver.Why(), "");

  // Escape in the menu stands for its Audio button.
  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Audio"));
  ASSERT_TRUE(driver.Key("Options", "Escape"));
  ASSERT_TRUE(driver.WaitForControl("check", "Mute All"));
  EXPECT_FALSE(driver.WindowShown("Options"));
  EXPECT_FALSE(SettingsButtonEnabled(driver));
  ExpectCentred(driver, "Audio");
  const Shown kAudioShown[] = {{"slider", "Music", "7"}, {"slider", "SFX", "8"}};
  ExpectShown(driver, kAudioShown, std::size(kAudioShown));
  driver.Screenshot(ScreenshotPath("audio"));

  struct Toggle {
    const char* click;
    bool all, music, sfx;
  };
  const Toggle kToggles[] = {
      {"Mute All", true, true, true},   {"Mute Music", false, false, true},
      {"Mute Music", true, true, true}, {"Mute All", false, false, false},
      {"Mute SFX", false, false, true},
  };
  for (const Toggle& toggle : kToggles) {
    ASSERT_TRUE(driver.Click("check", toggle.click)) << toggle.click;
    EXPECT_TRUE(driver.WaitFor([&](const std::vector<Control>& controls) {
      return Checked(controls, "Mute All") == toggle.all &&
             Checked(controls, "Mute Music") == toggle.music &&
             Checked(controls, "Mute SFX") == toggle.sfx;
    })) << "after clicking "
        << toggle.click;
  }

  // Default shows the audio preset; Cancel takes the file's values back.
  ASSERT_TRUE(driver.Click("button", "Default"));
  const Shown kPresetShown[] = {{"slider", "Music", "5"}, {"slider", "SFX", "5"}};
  ASSERT_TRUE(driver.WaitFor(
      [](const std::vector<Control>& controls) { return !Checked(controls, "Mute SFX"); }));
  ExpectShown(driver, kPresetShown, std::size(kPresetShown));
  ASSERT_TRUE(driver.Click("button", "Cancel"));
  ASSERT_TRUE(WaitForSettingsButton(driver, true));
  EXPECT_EQ(FirstDifference(folder_.Read("client.ini"), stored_), "");

  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Audio"));
  ASSERT_TRUE(driver.Click("button", "Audio"));
  ASSERT_TRUE(driver.WaitForControl("check", "Mute All"));
  ExpectShown(driver, kAudioShown, std::size(kAudioShown));

  ASSERT_TRUE(driver.SetSlider("Music", 3));
  ASSERT_TRUE(driver.Click("check", "Mute SFX"));
  ASSERT_TRUE(driver.WaitFor(
      [](const std::vector<Control>& controls) { return Checked(controls, "Mute SFX"); }));
  ASSERT_TRUE(driver.Click("button", "Confirm"));
  ASSERT_TRUE(WaitForSettingsButton(driver, true));
  settings::SettingValues expected = StoredSettings();
  expected.BGMVolume = 0.3f;
  expected.SoundVolume = 0.8f;  // shown as 8, stored as shown
  expected.SFXMute = 1;
  EXPECT_EQ(FirstDifference(folder_.Read("client.ini"), FileText(expected)), "");

  // What was confirmed shows again.
  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Audio"));
  ASSERT_TRUE(driver.Click("button", "Audio"));
  ASSERT_TRUE(driver.WaitForControl("check", "Mute All"));
  const Shown kConfirmedShown[] = {{"slider", "Music", "3"}, {"slider", "SFX", "8"}};
  ExpectShown(driver, kConfirmedShown, std::size(kConfirmedShown));
  EXPECT_TRUE(Checked(driver.Controls(), "Mute SFX"));
}

// Every way out gives the settings button back: the menu's Close, and a window manager's
// close request of the menu and of each dialog (which cancels: nothing is written).
TEST_F(SettingsDialogTest, EveryCloseEnablesTheSettingsButton) {
  DialogDriver driver(folder_.path().string());
  ASSERT_EQ(driver.Why(), "");
  struct Path {
    const char* name;
    const char* menuButton;  // null: close the menu itself
    const char* title;       // the window closed
    bool closeRequest;       // by a close request, else by its Close button
  };
  const Path kPaths[] = {
      {"menu Close", nullptr, "Options", false},
      {"menu close request", nullptr, "Options", true},
      {"graphics close request", "Graphics", "Graphics", true},
      {"audio close request", "Audio", "Audio", true},
  };
  for (const Path& path : kPaths) {
    ASSERT_TRUE(driver.Click("button", "Settings")) << path.name;
    ASSERT_TRUE(driver.WaitForControl("button", "Close")) << path.name;
    ASSERT_TRUE(WaitForSettingsButton(driver, false)) << path.name;
    if (path.menuButton != nullptr) {
      ASSERT_TRUE(driver.Click("button", path.menuButton)) << path.name;
      ASSERT_TRUE(driver.WaitForControl("button", "Confirm")) << path.name;
    }
    if (path.closeRequest) {
      ASSERT_TRUE(driver.RequestClose(path.title)) << path.name;
    } else {
      ASSERT_TRUE(driver.Click("button", "Close")) << path.name;
    }
    EXPECT_TRUE(WaitForSettingsButton(driver, true)) << path.name;
    EXPECT_FALSE(driver.WindowShown(path.title)) << path.name;
  }
  EXPECT_EQ(FirstDifference(folder_.Read("client.ini"), stored_), "");
}

// The dialogs take the desktop's theme, here GTK's dark variant; the picture is looked at.
TEST_F(SettingsDialogTest, DarkThemeScreenshot) {
  DialogDriver driver(folder_.path().string(), {"GTK_THEME=Adwaita:dark"});
  ASSERT_EQ(driver.Why(), "");
  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Graphics"));
  ASSERT_TRUE(driver.Click("button", "Graphics"));
  ASSERT_TRUE(driver.WaitForControl("button", "Ultra"));
  EXPECT_TRUE(driver.Screenshot(ScreenshotPath("graphics_dark")));
  ASSERT_TRUE(driver.Click("button", "Cancel"));
  ASSERT_TRUE(WaitForSettingsButton(driver, true));
  ASSERT_TRUE(driver.Click("button", "Settings"));
  ASSERT_TRUE(driver.WaitForControl("button", "Audio"));
  ASSERT_TRUE(driver.Click("button", "Audio"));
  ASSERT_TRUE(driver.WaitForControl("check", "Mute All"));
  EXPECT_TRUE(driver.Screenshot(ScreenshotPath("audio_dark")));
}

}  // namespace
}  // namespace ui_settings_test

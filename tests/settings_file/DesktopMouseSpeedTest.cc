// The MouseSpeed default from the desktop's pointer speed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "settings/MouseSpeed.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"

namespace settings {
namespace {

TEST(SettingsFileMouseSpeed, PointerSpeedMapsOntoTheGameScale) {
  // Speed 0 is the anchor at 10, with -1 and 1 at the ends 1 and 20. Values outside are clamped,
  // as 3 gives 20, and NAN falls back to 10.
  const struct {
    double speed;
    int mouse;
  } cases[] = {
      {-1, 1},    {-0.95, 1}, {-0.9, 2}, {-0.5, 6}, {-0.1, 10}, {0, 10},
      {0.05, 11}, {0.5, 15},  {1, 20},   {3, 20},   {-3, 1},    {NAN, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MouseSpeedFromPointerSpeed(c.speed), c.mouse) << c.speed;
  }
}

std::string Probe(const std::string& environment) {
  // A new process sees only the environment given here. GSETTINGS_SCHEMA_DIR is removed because it
  // could supply schemas even where XDG_DATA_DIRS offers none.
  const std::string command = "env -u GSETTINGS_SCHEMA_DIR " + environment + " " POINTER_PROBE;
  // The first line, with its line break.
  const std::string output = testing_support::RunShellCommand(command).output;
  const size_t end = output.find('\n');
  // Output without a line break comes back whole, so a failed comparison shows it.
  return end == std::string::npos ? output : output.substr(0, end + 1);
}

// The desktop's stored setting, the schema's default, and a desktop without the schema.
TEST(SettingsFileMouseSpeed, FromTheDesktop) {
  testing_support::TempFolder config;
  std::filesystem::create_directories(config.path() / "glib-2.0/settings");
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // probe reads it.
  std::ofstream(config.path() / "glib-2.0/settings/keyfile")
      << "[org/gnome/desktop/peripherals/mouse]\nspeed=0.5\n";
  const std::string keyfile = "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=" + config.path().string();
  // The memory backend holds no stored value, so "none" here means that the schema itself is
  // missing.
  if (Probe("GSETTINGS_BACKEND=memory") == "pointer=none mouse=10\n") {
    GTEST_SKIP() << "the desktop schemas are not installed";
  }
  EXPECT_EQ(Probe(keyfile), "pointer=0.5 mouse=15\n");
  EXPECT_EQ(Probe("GSETTINGS_BACKEND=memory"), "pointer=0 mouse=10\n");
  EXPECT_EQ(Probe("GSETTINGS_BACKEND=memory XDG_DATA_DIRS=" + config.path().string()),
            "pointer=none mouse=10\n");
}

}  // namespace
}  // namespace settings

/*
 * Turns setting values into text that can be compared, reads the expected defaults from the test
 * data and fixes the settings backend for the process.
 */
#include "tests/settings_file/SettingsTestSupport.h"

#include <stdlib.h>

#include <sstream>

#include "settings/SettingsWriter.h"
#include "tests/support/FileContents.h"

namespace settings {

std::string Describe(const SettingValues& v) {
  std::string text;
  if (!WriteSettingsFile(v, &text)) return "cannot write";
  std::ostringstream out;
  // Added by hand so that a difference in these values shows up as well.
  out << text << "\nLevel " << v.Level << "\nCameraLookUpMin " << v.CameraLookUpMin
      << "\nCameraLookUpMax " << v.CameraLookUpMax << "\nCameraViewAngle " << v.CameraViewAngle
      << "\nViewCharacterType " << v.ViewCharacterType << "\nChannelVersion " << v.ChannelVersion
      << "\nCheckMemory " << v.CheckMemory << "\nRDLimit " << v.RDLimit << "\nWaterEffect "
      << v.WaterEffect << "\nZmfFlags " << v.ZmfFlags.to_string() << "\n";
  return out.str();
}

std::string GoldenDefaultsFile() {
  return testing_support::ReadFile(LAUNCHER_TEST_DATA "/settings_file/client.ini");
}

void UseDefaultDesktop() {
  // The final 1 replaces a backend the environment already names.
  setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace settings

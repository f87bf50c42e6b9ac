/*
 * Turns a whole set of settings into text that tests can compare as strings, and supplies the text
 * expected for the defaults.
 */
#include "tests/settings_file/SettingsTestSupport.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "settings/SettingsWriter.h"

namespace settings {

std::string Describe(const SettingValues& v) {
  std::string text;
  // All sets the writer refuses give this same text, so two of them compare equal.
  if (!WriteSettingsFile(v, &text)) return "cannot write";
  std::ostringstream out;
  out << text << "\nLevel " << v.Level << "\nCameraLookUpMin " << v.CameraLookUpMin
      << "\nCameraLookUpMax " << v.CameraLookUpMax << "\nCameraViewAngle " << v.CameraViewAngle
      << "\nViewCharacterType " << v.ViewCharacterType << "\nChannelVersion " << v.ChannelVersion
      << "\nCheckMemory " << v.CheckMemory << "\nRDLimit " << v.RDLimit << "\nWaterEffect "
      << v.WaterEffect << "\nZmfFlags " << v.ZmfFlags.to_string() << "\n";
  return out.str();
}

std::string GoldenDefaultsFile() {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(LAUNCHER_TEST_DATA "/settings_file/client.ini", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void UseDefaultDesktop() {
  // The 1 replaces a value already set in the environment.
  setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace settings

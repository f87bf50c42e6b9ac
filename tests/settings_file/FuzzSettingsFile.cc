// Arbitrary bytes as "client.ini". Reading must never crash, and whatever values it gives must
// write a file that reads back: after one round (the mute settings settle, texts are cut), a
// second round changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

namespace {

// Values from `text` over the defaults; the two settings that are read under other keys than
// written are taken from `previous`, as the object would keep its own.
bool Round(std::string_view text, const settings::SettingValues& previous, std::string* out,
           settings::SettingValues* values) {
  *values = settings::SettingValues();
  if (!settings::ApplySettingsFile(text, values)) return false;
  values->UITextureCaching = previous.UITextureCaching;
  values->FilterFinished = previous.FilterFinished;
  return settings::WriteSettingsFile(*values, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  settings::SettingValues first;
  if (!settings::ApplySettingsFile(input, &first)) return 0;
  std::string written;
  if (!settings::WriteSettingsFile(first, &written)) __builtin_trap();
  settings::SettingValues second;
  settings::SettingValues third;
  std::string again;
  std::string last;
  if (!Round(written, first, &again, &second)) __builtin_trap();
  if (!Round(again, second, &last, &third)) __builtin_trap();
  if (again != last) __builtin_trap();
  return 0;
}

// Arbitrary bytes as each start-up file the launcher reads or edits: the registry store's
// text, "mimeapps.list" and "regpath.ini". Garbage must give a clear result, never a crash,
// and what the store accepts must read back the same after writing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/RegPath.h"
#include "platform/DesktopEntry.h"
#include "platform/RegistryContents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  platform::RegistryContents contents;
  if (platform::RegistryContents::FromText(text, &contents) == 0) {
    const std::string written = contents.ToText();
    platform::RegistryContents back;
    if (platform::RegistryContents::FromText(written, &back) != 0) __builtin_trap();
    if (back.ToText() != written) __builtin_trap();
  }

  const std::string edited = platform::WithDefaultHandler(text, "x-scheme-handler/corvanetsm",
                                                          "moonridge-launcher.desktop");
  if (platform::WithDefaultHandler(edited, "x-scheme-handler/corvanetsm",
                                   "moonridge-launcher.desktop") != edited) {
    __builtin_trap();
  }

  for (const app::RegPathEntry& entry : app::ParseRegPath(text)) {
    if (entry.valueName.size() > 511 || entry.keyPath.size() > 511) __builtin_trap();
  }
  return 0;
}

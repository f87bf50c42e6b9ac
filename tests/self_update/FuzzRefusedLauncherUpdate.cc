// Arbitrary bytes as the kept refusal's file: a line it accepts must be written back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "patch/RefusedLauncherUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<patch::RefusedLauncherUpdate> refused =
      patch::RefusedLauncherUpdate::Parse(text);
  if (refused && refused->Line() != text) __builtin_trap();
  return 0;
}

// The command-line search over any bytes: it must neither fault nor read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/CheckSwitches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::ParseCheckSwitches(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

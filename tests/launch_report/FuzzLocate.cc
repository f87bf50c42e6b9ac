// Arbitrary bytes as "locate.ini": the code read from it is never longer than a piece.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/LaunchReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (report::ParseLocate(text).size() > report::kLocatePieceUnits) __builtin_trap();
  return 0;
}

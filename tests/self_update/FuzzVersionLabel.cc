// Arbitrary bytes as an executable whose version label is read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/VersionLabel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::VersionLabel label;
  platform::ParseVersionLabel(std::span(data, size), &label);
  return 0;
}

// Arbitrary bytes as the header lines of responses: a validator taken is always one that can be
// sent back as one header line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "patch/ResponseValidator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  patch::ResponseValidator validator;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    validator.TakeLine(rest.substr(0, length));
    rest.remove_prefix(length);
    const std::string& value = validator.Value();
    if (!value.empty() && !patch::ResponseValidator::Sendable(value)) __builtin_trap();
  }
  return 0;
}

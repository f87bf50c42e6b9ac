#include "app/ProtocolName.h"

#include <algorithm>

namespace app {
namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool SameIgnoringCase(char a, char b) {
  return AsciiLower(a) == AsciiLower(b);
}

}  // namespace

size_t FindProtocolAddress(std::string_view commandLine) {
  constexpr size_t kPrefixSize = kProtocolName.size() + 1;
  char prefix[kPrefixSize];
  std::copy(kProtocolName.begin(), kProtocolName.end(), prefix);
  prefix[kProtocolName.size()] = ':';
  const auto found = std::search(commandLine.begin(), commandLine.end(), prefix,
                                 prefix + kPrefixSize, SameIgnoringCase);
  if (found == commandLine.end() || found == commandLine.begin()) return std::string_view::npos;
  return static_cast<size_t>(found - commandLine.begin());
}

}  // namespace app

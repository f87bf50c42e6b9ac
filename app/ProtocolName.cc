/*
 * Finds the launcher's own URL scheme in a command line and judges the text behind it.
 * ProtocolAddressProblem takes the position from FindProtocolAddress, then tests length before
 * content and returns the first objection.
 */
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

std::string ProtocolAddressProblem(std::string_view commandLine) {
  const size_t at = FindProtocolAddress(commandLine);
  if (at == std::string_view::npos) return {};
  std::string_view argument = commandLine.substr(at + kProtocolName.size() + 1);
  // Without a blank, find gives npos and substr keeps everything. A tab does not end the argument;
  // as 0x09 it fails the range test below.
  argument = argument.substr(0, argument.find(' '));
  if (argument.size() > kMaxProtocolArgument) {
    return "its argument is longer than " + std::to_string(kMaxProtocolArgument) + " bytes";
  }
  constexpr std::string_view kRefused = "\"'`$;|&<>(){}[]*?!\\";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) return "its argument holds a control or non-ASCII character";
    if (kRefused.find(c) != std::string_view::npos) {
      // The character has passed the printable test above, so it cannot garble the message.
      return std::string("its argument holds the character ") + c;
    }
  }
  return {};
}

}  // namespace app

// The launcher's URL protocol: web pages start it with an address "CorvaneTSM:<argument>",
// which arrives as an argument on its command line.
//
// FindProtocolAddress() gives the index of the first "corvanetsm:" in the command line,
// matched in any letter case (browsers and desktops pass the scheme as the page spelled it, or
// lower-cased), or npos. A match at index 0 does not count: the command line starts with the
// program, so an address there is the program's own name, not an argument. Pure; thread-safe.
#pragma once

#include <string_view>

namespace app {

inline constexpr std::string_view kProtocolName = "CorvaneTSM";

size_t FindProtocolAddress(std::string_view commandLine);

}  // namespace app

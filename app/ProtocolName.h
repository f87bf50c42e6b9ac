// The launcher's URL protocol: web pages start it with an address "CorvaneTSM:<argument>",
// which arrives as an argument on its command line.
//
// FindProtocolAddress() gives the index of the first "corvanetsm:" in the command line,
// matched in any letter case (browsers and desktops pass the scheme as the page spelled it, or
// lower-cased), or npos. A match at index 0 does not count: the command line starts with the
// program, so an address there is the program's own name, not an argument. Pure; thread-safe.
//
// ProtocolAddressProblem() checks the address's argument (the text after "corvanetsm:" up to
// the next blank), which any web page can choose: it must be at most kMaxProtocolArgument bytes
// of printable ASCII without quotes, shell metacharacters or backslashes (an account, a
// password and "sociallogin" need none of them, and the game's command line takes the parts
// as they are). Returns why the address is refused, or an empty text when it is acceptable or
// there is none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kProtocolName = "CorvaneTSM";
inline constexpr size_t kMaxProtocolArgument = 512;

size_t FindProtocolAddress(std::string_view commandLine);
std::string ProtocolAddressProblem(std::string_view commandLine);

}  // namespace app

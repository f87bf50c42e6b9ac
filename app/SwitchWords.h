// The words a player may put on the launcher's command line after its long options: a check
// or account switch, or an address of the launcher's URL protocol.
//
// SwitchWordProblem() looks at the arguments left over by the long options (launcher/
// LauncherOptions.h), in order. Known are the switches "-f", "-q", "-checkdetail", "-g",
// "-url", "-noreborn" and "-steam"; "-a", "-p" and "-l" each take the next argument as their
// value, whatever it holds; any argument that begins with "corvanetsm:" (any letter case) is
// an address and is checked later by ProtocolAddressProblem(). Anything else ("help", "-x",
// "-F", a stray file name) would otherwise start a whole patch session against the built-in
// server, since the switch matching of CheckSwitches.h searches the command line as text.
// Returns why the command line is refused ("unknown switch -x", "-l needs a value"), or an
// empty text when every word is known. Pure; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace app {

std::string SwitchWordProblem(const std::vector<std::string>& words);

}  // namespace app

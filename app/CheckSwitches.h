// The account and check switches of the launcher's command line.
//
// The command line is searched as one text (the program path included) with plain substring
// searches, as the launcher always has, so "-f" also matches inside a longer word:
//   "-a ", "-p ", "-l " (with the blank): the value runs from after the three characters to the
//   next blank or the end (account, password, launch report type); absent: empty;
//   "CorvaneTSM:" (any letter case, see ProtocolName.h) after the first character: its argument (to
//   the next blank) gives "account/password[/sociallogin]", overriding "-a " and "-p ": a part
//   before a "/" is the account, the next part the password; a remaining "sociallogin" (exact)
//   starts the game;
//   "-checkdetail": pack check; "-g": social login and game start; "-f": full check and pack
//   check; "-q": quick check.
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct CheckSwitches {
  std::string account;
  std::string password;
  std::string launchType;
  bool packCheck = false;
  bool fullCheck = false;
  bool quickCheck = false;
  bool socialLogin = false;
  bool startGame = false;  // the game starts at once, without a patch session
};

CheckSwitches ParseCheckSwitches(std::string_view commandLine);

}  // namespace app

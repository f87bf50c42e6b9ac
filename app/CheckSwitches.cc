/*
 * Turns the command line into switches by searching the same text several times. The order matters
 * for account and password only: the option values are taken first, then a protocol address may
 * replace them. The flags are only ever switched on, so no later search undoes an earlier one.
 */
#include "app/CheckSwitches.h"

#include "app/ProtocolName.h"

namespace app {
namespace {

bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The value after `option` up to the next blank or the end; empty when absent.
std::string ValueAfter(std::string_view text, std::string_view option) {
  const size_t at = text.find(option);
  if (at == std::string_view::npos) return {};
  // Only the first occurrence counts, and a second blank right after the option gives an empty
  // value.
  const std::string_view rest = text.substr(at + option.size());
  return std::string(rest.substr(0, rest.find(' ')));
}

void ApplyProtocol(std::string_view text, CheckSwitches* switches) {
  const size_t at = FindProtocolAddress(text);
  if (at == std::string_view::npos) return;
  // The extra 1 skips the colon after the protocol name.
  std::string_view rest = text.substr(at + kProtocolName.size() + 1);
  rest = rest.substr(0, rest.find(' '));
  size_t slash = rest.find('/');
  // "acc/pw/sociallogin" gives account "acc", password "pw" and leaves "sociallogin" for the last
  // test. "acc/pw" has no second slash, so "pw" is the password and nothing is left. Without any
  // slash the whole argument becomes the password and the account keeps its earlier value.
  if (slash != std::string_view::npos) {
    switches->account = std::string(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  }
  slash = rest.find('/');
  if (slash != std::string_view::npos) {
    switches->password = std::string(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  } else {
    switches->password = std::string(rest);
    rest = {};
  }
  if (rest == "sociallogin") {
    switches->socialLogin = true;
    switches->startGame = true;
  }
}

}  // namespace

CheckSwitches ParseCheckSwitches(std::string_view commandLine) {
  CheckSwitches switches;
  switches.account = ValueAfter(commandLine, "-a ");
  switches.password = ValueAfter(commandLine, "-p ");
  switches.launchType = ValueAfter(commandLine, "-l ");
  ApplyProtocol(commandLine, &switches);
  if (Has(commandLine, "-checkdetail")) switches.packCheck = true;
  if (Has(commandLine, "-g")) {
    switches.socialLogin = true;
    switches.startGame = true;
  }
  if (Has(commandLine, "-f")) {
    switches.fullCheck = true;
    switches.packCheck = true;
  }
  if (Has(commandLine, "-q")) switches.quickCheck = true;
  return switches;
}

}  // namespace app

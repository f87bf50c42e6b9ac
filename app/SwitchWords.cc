/*
 * Walks the words once from left to right and returns at the first one that is neither a known
 * switch, a switch's value nor a protocol address.
 */
#include "app/SwitchWords.h"

#include <span>
#include <string_view>

#include "app/ProtocolName.h"

namespace app {
namespace {

constexpr std::string_view kPlainSwitches[] = {"-f",        "-q",     "-checkdetail", "-g",
                                               "-noreborn", "-steam", "-url"};
constexpr std::string_view kValueSwitches[] = {"-a", "-p", "-l"};

bool IsAny(std::string_view word, std::span<const std::string_view> known) {
  for (const std::string_view name : known) {
    if (word == name) return true;
  }
  return false;
}

// An address of the protocol is found after the first character of a command line.
bool IsAddress(std::string_view word) {
  // The added blank moves a match at the word's start from index 0, which does not count, to 1;
  // "xcorvanetsm:" matches at 2 and is refused.
  return FindProtocolAddress(" " + std::string(word)) == 1;
}

}  // namespace

std::string SwitchWordProblem(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (IsAny(word, kPlainSwitches) || IsAddress(word)) continue;
    if (IsAny(word, kValueSwitches)) {
      if (i + 1 == words.size()) return word + " needs a value";
      // Skips the value unchecked, so "-a -x" passes.
      ++i;
      continue;
    }
    return "unknown switch " + word;
  }
  return {};
}

}  // namespace app

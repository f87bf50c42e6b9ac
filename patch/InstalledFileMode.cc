/*
 * Picks one of two permission modes from a file's path and its first bytes. The name is tested
 * first, so the game's file gets the program mode whatever its data holds.
 */
#include "patch/InstalledFileMode.h"

#include <algorithm>
#include <cstring>

namespace patch {
namespace {

constexpr std::u16string_view kGameName = u"game.bin";
constexpr uint8_t kElfMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr uint8_t kScriptMagic[] = {'#', '!'};

bool StartsWith(const uint8_t* data, size_t size, const uint8_t* magic, size_t length) {
  // The length test must come first: it keeps memcmp inside a file shorter than the magic.
  return size >= length && std::memcmp(data, magic, length) == 0;
}

bool IsGameName(std::u16string_view name) {
  const size_t cut = name.find_last_of(u"\\/");
  const std::u16string_view file = cut == std::u16string_view::npos ? name : name.substr(cut + 1);
  // Only the path's side is lowered, because kGameName is already lower case. Both ends are
  // passed, so a longer name such as "game.bin2" does not match.
  return std::equal(file.begin(), file.end(), kGameName.begin(), kGameName.end(),
                    [](char16_t a, char16_t b) {
                      const char16_t lower = a >= u'A' && a <= u'Z' ? a - u'A' + u'a' : a;
                      return lower == b;
                    });
}

}  // namespace

uint32_t InstalledFileMode(std::u16string_view name, const uint8_t* data, size_t size) {
  if (IsGameName(name) || StartsWith(data, size, kElfMagic, sizeof kElfMagic) ||
      StartsWith(data, size, kScriptMagic, sizeof kScriptMagic)) {
    return kProgramMode;
  }
  return kDataMode;
}

}  // namespace patch

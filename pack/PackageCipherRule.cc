/*
 * Decides from path text alone, with no file access, whether a package is enciphered: the unpacked
 * path must pass one test, and the package path formed from it must pass another.
 */
#include "pack/PackageCipherRule.h"

#include <string>

namespace pack {
namespace {

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

bool PasswordHandedOver(std::u16string_view unpackedPath) {
  return Contains(unpackedPath, u"\\data\\") ||
         (Contains(unpackedPath, u"map.nif") && !Contains(unpackedPath, u"GameDataFileList.txt"));
}

// "<folder>/_<name>" for "<folder>\<name>"; a bare name lies in ".".
std::u16string PackagePathOf(std::u16string_view unpackedPath) {
  const size_t cut = unpackedPath.find_last_of(u"\\/");
  std::u16string path(cut == std::u16string_view::npos ? u"." : unpackedPath.substr(0, cut));
  path += u"/_";
  path += cut == std::u16string_view::npos ? unpackedPath : unpackedPath.substr(cut + 1);
  return path;
}

}  // namespace

bool PackagePathEnciphered(std::u16string_view packagePath) {
  return Contains(packagePath, u"\\data\\db") || Contains(packagePath, u"map.nif");
}

// "a\data\dbx.txt" passes the first test but gives "a\data/_dbx.txt", without "\data\db", so
// false; "a\data\db\x.txt" gives "a\data\db/_x.txt", so true.
bool PackageEnciphered(std::u16string_view unpackedPath) {
  return PasswordHandedOver(unpackedPath) && PackagePathEnciphered(PackagePathOf(unpackedPath));
}

}  // namespace pack

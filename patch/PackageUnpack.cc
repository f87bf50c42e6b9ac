#include "patch/PackageUnpack.h"

#include "core/Deployment.h"
#include "core/TextCodec.h"

namespace patch {
namespace {

// The folder of `path` (without its last separator; "." for a bare name) and its last part.
void SplitFolder(std::u16string_view path, std::u16string* folder, std::u16string* name) {
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) {
    *folder = u".";
    *name = path;
    return;
  }
  *folder = path.substr(0, cut);
  *name = path.substr(cut + 1);
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

}  // namespace

std::u16string UnpackedPath(std::u16string_view workPrefix, std::u16string_view name) {
  std::u16string path(workPrefix);
  path += u"new_gamedata\\";
  path += name;
  return path;
}

bool PackageNeedsPassword(std::u16string_view unpackedPath) {
  return Contains(unpackedPath, u"\\data\\") ||
         (Contains(unpackedPath, u"map.nif") && !Contains(unpackedPath, u"GameDataFileList.txt"));
}

// The second test is the pack's own (PackCtrl::PackedFileExtract), repeated here on the package
// path UnpackToDisk hands it, so the publisher can ask before any package exists.
bool PackageDeciphered(std::u16string_view unpackedPath) {
  if (!PackageNeedsPassword(unpackedPath)) return false;
  std::u16string folder;
  std::u16string name;
  SplitFolder(unpackedPath, &folder, &name);
  const std::u16string package = folder + u"/_" + name;
  return Contains(package, u"\\data\\db") || Contains(package, u"map.nif");
}

bool UnpackToDisk(pack::PackCtrl& pack, std::u16string_view unpackedPath, uint32_t expectedCrc,
                  uint32_t* packageCrc) {
  std::u16string folder;
  std::u16string name;
  SplitFolder(unpackedPath, &folder, &name);
  const std::u16string packageName = u"_" + name;
  const std::u16string password = core::ToWide(core::Deployment().dataPackagePassword);
  pack.SetExtractDir(folder.c_str());
  return pack.PackedFileExtract(PackageNeedsPassword(unpackedPath) ? password.c_str() : nullptr,
                                packageCrc, packageName.c_str(), folder.c_str(), expectedCrc);
}

}  // namespace patch

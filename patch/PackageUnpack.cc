/*
 * Builds the path a list entry unpacks to and has the pack controller extract the package lying
 * beside it. UnpackToDisk() derives the folder, the package's name and the need for a password
 * from that one path.
 */
#include "patch/PackageUnpack.h"

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageCipherRule.h"

namespace patch {
namespace {

// The folder of `path` (without its last separator; "." for a bare name) and its last part.
void SplitFolder(std::u16string_view path, std::u16string* folder, std::u16string* name) {
  // Either separator counts: "w\new_gamedata\a.dat" gives "w\new_gamedata" and "a.dat", hence the
  // package "_a.dat".
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) {
    *folder = u".";
    *name = path;
    return;
  }
  *folder = path.substr(0, cut);
  *name = path.substr(cut + 1);
}

}  // namespace

std::u16string UnpackedPath(std::u16string_view workPrefix, std::u16string_view name) {
  std::u16string path(workPrefix);
  // Nothing is inserted after `workPrefix`, so a prefix naming a folder must bring its own
  // trailing separator.
  path += u"new_gamedata\\";
  path += name;
  return path;
}

bool UnpackToDisk(pack::PackCtrl& pack, std::u16string_view unpackedPath, uint32_t expectedCrc,
                  uint32_t* packageCrc) {
  std::u16string folder;
  std::u16string name;
  SplitFolder(unpackedPath, &folder, &name);
  const std::u16string packageName = u"_" + name;
  const std::u16string password = core::ToWide(core::Deployment().dataPackagePassword);
  pack.SetExtractDir(folder.c_str());
  // The cipher rule is asked about the unpacked path, not the "_" name; null means the stream is
  // not enciphered.
  return pack.PackedFileExtract(pack::PackageEnciphered(unpackedPath) ? password.c_str() : nullptr,
                                packageCrc, packageName.c_str(), folder.c_str(), expectedCrc);
}

}  // namespace patch

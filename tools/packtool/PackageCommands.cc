// make-package and unpack-package: the single-file packages the patch server publishes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "pack/PackCtrl.h"
#include "pack/PackageBuild.h"
#include "pack/SplitFileFormat.h"
#include "platform/FileSystem.h"
#include "tools/packtool/Commands.h"
#include "tools/packtool/GameFolder.h"
#include "tools/packtool/WholeFile.h"

namespace packtool {
namespace {

constexpr int kPackageLevel = 9;

// The game folder is optional here: packages are plain files. Paths stay the operator's.
bool ParsePackageArgs(Args args, PackArgs* parsed) {
  // False stands for bad usage in both callers, whether an option was wrong or the number of paths
  // was not two.
  return ParsePackArgs(args, parsed) && parsed->positional.size() == 2;
}

// A package path as the launcher forms it: "\" separators, so "\data\db" is recognised.
std::u16string GameStyle(const std::filesystem::path& path) {
  // Changes separators and nothing else: "srv/data/db" becomes "srv\data\db", and a relative path
  // stays relative.
  std::u16string text = Wide(path.string());
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

}  // namespace

int RunMakePackage(Args args) {
  PackArgs parsed;
  if (!ParsePackageArgs(args, &parsed)) return 2;
  const std::string file(parsed.positional[0]);
  const std::string out(parsed.positional[1]);
  // The package carries the file's name and time, which standard input does not have.
  if (file == kStandardStream) {
    std::fprintf(stderr, "packtool: make-package needs a named FILE, not standard input\n");
    return 2;
  }
  platform::ByteBuffer bytes;
  if (!ReadWholeFile(file, bytes)) return 1;
  // Tested before the size is narrowed to uint32_t for PackageBuild.
  if (bytes.size() > pack::split_file_format::kMaxEntrySize) {
    std::fprintf(stderr, "packtool: %s: too large for a package\n", file.c_str());
    return 1;
  }
  // Just the last path component goes into the package: "maps/a.bin" is stored as "a.bin".
  const std::u16string name = Wide(std::filesystem::path(file).filename().string());
  const std::u16string password = Wide(parsed.password.value_or(""));
  std::vector<uint8_t> package;
  // No --password gives a null pointer, while --password with an empty value gives an empty
  // string, so PackageBuild can tell the two apart.
  if (!pack::PackageBuild(bytes.data(), static_cast<uint32_t>(bytes.size()), name.c_str(),
                          platform::GetPathInfo(file).writeTime,
                          parsed.password ? password.c_str() : nullptr, kPackageLevel, &package)) {
    std::fprintf(stderr, "packtool: %s: package could not be made\n", file.c_str());
    return 1;
  }
  // rfind with position 0 tests just the first character of the file name, so "_out/a.bin" still
  // gets the note. This is advice and the package is written anyway, but unpack-package will
  // refuse it under that name.
  if (std::filesystem::path(out).filename().string().rfind('_', 0) != 0) {
    std::fprintf(stderr, "packtool: note: the launcher only unpacks packages named \"_\" + name\n");
  }
  return WriteWholeFile(out, package) ? 0 : 1;
}

int RunUnpackPackage(Args args) {
  PackArgs parsed;
  if (!ParsePackageArgs(args, &parsed)) return 2;
  const std::filesystem::path package(parsed.positional[0]);
  const std::u16string name = Wide(package.filename().string());
  // A path ending in a separator has an empty file name, so emptiness is tested before the first
  // character is read.
  if (name.empty() || name[0] != u'_') {
    std::fprintf(stderr, "packtool: %s: package names start with \"_\"\n", package.c_str());
    return 1;
  }
  // A bare name such as "_a.bin" has no parent path; "." then stands for the current folder.
  const std::u16string folder =
      GameStyle(package.parent_path().empty() ? "." : package.parent_path());
  const std::u16string password = Wide(parsed.password.value_or(""));
  // Used for extraction alone: no pack is opened and no game folder is entered, so both paths stay
  // relative to where the tool was started.
  pack::PackCtrl ctrl;
  ctrl.SetMessageSink(PrintPackMessage);
  ctrl.SetExtractDir(GameStyle(std::string(parsed.positional[1])).c_str());
  // PackedFileExtract fills in the checksum that the unpacked file is compared with below.
  uint32_t crc = 0;
  if (!ctrl.PackedFileExtract(parsed.password ? password.c_str() : nullptr, &crc, name.c_str(),
                              folder.c_str(), 0)) {
    std::fprintf(stderr, "packtool: %s: package could not be unpacked\n", package.c_str());
    return 1;
  }
  // Prove the result as the launcher does before it uses a file.
  const std::string unpacked =
      (std::filesystem::path(parsed.positional[1]) / package.filename().string().substr(1))
          .string();
  uint32_t actual = 0;
  // The unpacked file's name is the package's without the leading "_": "_a.bin" unpacked into
  // "out" is read back as "out/a.bin". A file that cannot be read fails in the same way as one
  // with a different CRC.
  if (core::CCrc32().Crc32cFile(unpacked, &actual) != core::CCrc32::kFileOk || actual != crc) {
    std::fprintf(stderr, "packtool: %s: unpacked data does not match CRC %08x\n", unpacked.c_str(),
                 crc);
    return 1;
  }
  std::printf("%s\t%08x\n", unpacked.c_str(), crc);
  return 0;
}

}  // namespace packtool

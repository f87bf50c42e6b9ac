// Unpacking a downloaded single-file package next to the file it becomes, and the rule that
// decides which packages are enciphered.
//
// The package for the unpacked path "<folder>\<name>" is "<folder>/_<name>". The data-package
// password (core::Deployment().dataPackagePassword) is passed for an unpacked path that
// contains "\data\", or contains "map.nif" but not "GameDataFileList.txt"; the pack code then
// deciphers the stream only when the package path contains "\data\db" or "map.nif". Both
// tests are on the text as written (letter case counts), so the publisher asks
// PackageDeciphered() with the path the launcher will form and enciphers exactly those
// packages.
//
// Paths are game paths ("\" separators). Run on the session's worker thread; the PackCtrl is
// the caller's and used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/PackCtrl.h"

namespace patch {

// The unpacked-file path of list entry `name`: `workPrefix` + "new_gamedata\" + `name`.
std::u16string UnpackedPath(std::u16string_view workPrefix, std::u16string_view name);

// True when UnpackToDisk passes the password for `unpackedPath`.
bool PackageNeedsPassword(std::u16string_view unpackedPath);

// True when the package of `unpackedPath` is read enciphered.
bool PackageDeciphered(std::u16string_view unpackedPath);

// Unpacks the package of `unpackedPath` into that path; `*packageCrc` gets the package's CRC.
// `expectedCrc` 0 accepts any package; another value refuses a package recording another CRC.
bool UnpackToDisk(pack::PackCtrl& pack, std::u16string_view unpackedPath, uint32_t expectedCrc,
                  uint32_t* packageCrc);

}  // namespace patch

// Unpacking a downloaded single-file package next to the file it becomes.
//
// The package for the unpacked path "<folder>\<name>" is "<folder>/_<name>"; the data-package
// password (core::Deployment().dataPackagePassword) goes with it when pack::PackageEnciphered
// says so (pack/PackageCipherRule.h, the one rule the decode workers and the publisher use too).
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

// Unpacks the package of `unpackedPath` into that path; `*packageCrc` gets the package's CRC.
// `expectedCrc` 0 accepts any package; another value refuses a package recording another CRC.
bool UnpackToDisk(pack::PackCtrl& pack, std::u16string_view unpackedPath, uint32_t expectedCrc,
                  uint32_t* packageCrc);

}  // namespace patch

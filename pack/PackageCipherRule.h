// Which single-file packages are enciphered with the data-package password: the one rule the
// launcher's unpacking, its decode workers, the pack's own package reads and the publisher
// share.
//
// The package of the unpacked file "<folder>\<name>" is "<folder>/_<name>". The launcher has
// always handed the password over for an unpacked path that contains "\data\", or contains
// "map.nif" but not "GameDataFileList.txt", and the pack has always deciphered only a package
// whose path contains "\data\db" or "map.nif"; a package is enciphered when both hold. The tests
// are on the text as written (letter case counts), so the publisher, asking with the path the
// launcher will form, enciphers exactly the packages the launcher deciphers.
//
// Pure functions of their text; thread-safe.
#pragma once

#include <string_view>

namespace pack {

// True when a password given for the package at `packagePath` deciphers it.
bool PackagePathEnciphered(std::u16string_view packagePath);

// True when the package of `unpackedPath` is enciphered: the password goes with it and its
// package path passes PackagePathEnciphered.
bool PackageEnciphered(std::u16string_view unpackedPath);

}  // namespace pack

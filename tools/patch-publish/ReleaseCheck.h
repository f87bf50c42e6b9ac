// Checking a served data directory against a release record, as a launcher would see it: the
// publisher's read-back before it signs, "patch-publish resign" before it renews, and
// "patch-publish verify".
//
// CheckServedRelease reads every file the record names below `dataDir` (the data directory as
// the server holds it) and `versionLine` (version.txt's line without its line end, which the
// publisher has not written yet when it reads back), and returns one message per mismatch,
// naming the file and what differs: the version line (digest, or another data directory than
// the record's), each list package as served and its unpacked text, the lists' entries
// against the record's entries (names and sizes, the translate list overriding the main list),
// the delete list, and each file's package and the bytes it unpacks to (with the launcher's
// cipher rule and the data-package password of core::Deployment()). Empty: the tree is the
// record's. Packages are read on `workers` threads; the rest on the caller's.
//
// DigestPackageFile reads one package file and gives the SHA-256 of its bytes and of the bytes
// it unpacks to; an empty result or the message of what failed (`read` says whether the
// package's own digest was taken before).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "patch/ReleaseRecord.h"

namespace publish {

std::vector<std::string> CheckServedRelease(const std::filesystem::path& dataDir,
                                            std::string_view versionLine,
                                            const patch::ReleaseContents& record, unsigned workers);

struct PackageDigests {
  patch::Sha256Digest package{};
  patch::Sha256Digest installed{};
  uint64_t size = 0;  // of the unpacked bytes
  bool read = false;  // `package` holds the file's digest (also when it does not unpack)
};
std::string DigestPackageFile(const std::filesystem::path& package, bool enciphered,
                              PackageDigests* digests);

// The file name of `listName`'s package ("_GameDataFileList.txt").
std::string ListPackageName(std::string_view listName);

}  // namespace publish

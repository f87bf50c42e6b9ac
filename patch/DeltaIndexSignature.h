// The signature of a signed release's delta index: "deltaindex.sig" beside deltaindex.txt,
// the signature file text of patch/LauncherSignature.h over
//
//   "delta-index signature 1\n" <data directory> "\n" <the index text as served>
//
// made with the release record's key. The release record itself stays as it is (its readers
// take no field they do not know, so launchers that do not read deltas keep reading it); the
// data directory in the signed text ties the index to the record's release, and the first line
// keeps the signature from being taken for one over anything else the key signs.
//
// A launcher under a record uses the index only when the signature verifies with the record's
// key; each delta is then proved by the index's SHA-256 and each rebuilt file by the record's.
// Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "patch/LauncherSignature.h"

namespace patch {

inline constexpr char16_t kDeltaIndexSignatureName[] = u"deltaindex.sig";

std::string SignDeltaIndex(std::string_view dataDir, std::string_view indexText,
                           const SecretKey& key);

// Empty when `signatureFile` (nullopt: none was served) signs `indexText` of `dataDir` with
// `key`; otherwise why not.
std::string CheckDeltaIndexSignature(const std::optional<std::string>& signatureFile,
                                     std::string_view dataDir, std::string_view indexText,
                                     const PublicKey& key);

}  // namespace patch

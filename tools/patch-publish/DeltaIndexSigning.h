// The publisher's side of the delta index's signature (patch/DeltaIndexSignature.h): written
// with a signed publish, checked by `verify`, renewed by `resign`.
//
// SignServedDeltaIndex signs the data directory's deltaindex.txt as written. CheckServedDeltas
// gives one mismatch line per fault of a served index: a signature that does not verify with
// `key`, a delta missing or whose size or SHA-256 is not the index's; nothing when the data
// directory has no index (a publish before deltas, or --no-deltas). RenewDeltaIndexSignature
// signs the index again with `key` once its signature verified with `previous` (the key of the
// record being renewed): a key rotation keeps the deltas usable, and an index changed on the
// server is refused, not signed. Each returns what failed as a message. Single-threaded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "patch/LauncherSignature.h"

namespace publish {

std::string SignServedDeltaIndex(const std::filesystem::path& dataDir, const patch::SecretKey& key);

std::vector<std::string> CheckServedDeltas(const std::filesystem::path& dataDir,
                                           const patch::PublicKey& key);

std::string RenewDeltaIndexSignature(const std::filesystem::path& dataDir,
                                     const patch::PublicKey& previous, const patch::SecretKey& key);

}  // namespace publish

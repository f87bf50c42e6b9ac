// "patch-publish verify": checks a published tree as a launcher with `key` would, at `now`
// (seconds since 1970 UTC): version.txt names a data directory inside the remote folder; its
// release record is there, signed by `key` (or refused with the reader's cause: another key, a
// bad signature, expired, ...); and every file the record names is served with its digests
// (ReleaseCheck.h). Returns one message per mismatch, empty when the tree passes; `release`
// gets the record's number, expiry and next key when the record was read. Reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patch/LauncherSignature.h"
#include "tools/patch-publish/ReleaseSigning.h"

namespace publish {

std::vector<std::string> VerifyRelease(const std::filesystem::path& versionFolder,
                                       const patch::PublicKey& key, int64_t now, unsigned workers,
                                       SignedRelease* release);

}  // namespace publish

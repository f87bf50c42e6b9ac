// Signing a release: the release record (patch/ReleaseRecord.h) written into a data directory
// by a publish with --sign-key, renewed by "patch-publish resign".
//
// Numbering: a new record's number is one more than the highest number of the records in the
// version folder's data directories that verify with the signing key (or that endorse it as
// their next key: the first records after a rotation), 1 when there are none. A record in the
// data directory version.txt names that verifies with neither is refused: the signing key is
// not the one that signed the release before (the wrong --sign-key), and a number from scratch
// could be lower than the one launchers installed.
//
// Read-back: SignRelease and Resign write a record only after CheckServedRelease
// (ReleaseCheck.h) found the served files to be exactly the record's; otherwise they return
// every mismatch and write nothing. The record is written before version.txt names the data
// directory (a publish) or replaced in one atomic rename (resign).
//
// Errors come back as messages; no secret is printed. Single-threaded apart from the read-back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "patch/ReleaseRecord.h"

namespace publish {

inline constexpr int64_t kSecondsADay = 86400;

// The signing of one publish or resign.
struct ReleaseSigning {
  patch::SecretKey key{};
  std::optional<patch::PublicKey> nextKey;  // --next-key
  unsigned validForDays = 90;
  unsigned workers = 1;  // read-back threads
  // Runs after the digests were taken and before the files are read back (tests change a
  // served file there).
  std::function<void(const std::filesystem::path& dataDir)> beforeReadBack;
};

// What a record says, for the tool's report.
struct SignedRelease {
  uint64_t number = 0;
  int64_t expires = 0;
  bool nextKey = false;
};

// The signing of --sign-key FILE, [--next-key FILE], --valid-for DAYS and --jobs N (0: one
// thread per core); empty or what is wrong with a key file.
std::string LoadSigning(const std::string& signKey, const std::optional<std::string>& nextKey,
                        unsigned validForDays, unsigned jobs, ReleaseSigning* signing);

// The version line and data directory of the release version.txt in `versionFolder` names,
// when the directory lies inside the remote folder; empty or what is wrong.
std::string CurrentRelease(const std::filesystem::path& versionFolder, std::string* versionLine,
                           std::filesystem::path* dataDir);

// Signs `contents` (entries and digests; the data directory is `dataDir`'s name) as the next
// release of `versionFolder` and writes the record into `dataDir` as a new file.
// `currentDataDir` is the data directory version.txt names before this publish (as the
// publish read it; empty for the first one).
std::string SignRelease(const std::filesystem::path& versionFolder,
                        const std::filesystem::path& dataDir,
                        const std::filesystem::path& currentDataDir,
                        patch::ReleaseContents contents, const ReleaseSigning& signing,
                        SignedRelease* result);

// Renews the record of the current release: the same digests, a new number and expiry, the
// next key of `signing` or else the record's own (dropped once it signs).
std::string Resign(const std::filesystem::path& versionFolder, const ReleaseSigning& signing,
                   SignedRelease* result);

}  // namespace publish

/*
 * Checks a published release from version.txt inwards: it finds the data directory, reads its
 * record with the given key and time, then compares the served files and the deltas with that
 * record. Each of the first steps needs the one before, so a failure there returns a single
 * message; the comparisons at the end gather all theirs.
 */
#include "tools/patch-publish/ReleaseVerify.h"

#include <system_error>

#include "patch/ReleaseRecord.h"
#include "patch/ReleaseRecordFormat.h"
#include "platform/AtomicFile.h"
#include "tools/patch-publish/DeltaIndexSigning.h"
#include "tools/patch-publish/ReleaseCheck.h"

namespace publish {

namespace fs = std::filesystem;
namespace fmt = patch::release_record_format;

std::vector<std::string> VerifyRelease(const fs::path& versionFolder, const patch::PublicKey& key,
                                       int64_t now, unsigned workers, SignedRelease* release) {
  std::string versionLine;
  fs::path dataDir;
  if (std::string error = CurrentRelease(versionFolder, &versionLine, &dataDir); !error.empty()) {
    return {error};
  }
  const fs::path path = dataDir / fmt::kFileName;
  std::string bytes;
  if (const int rc = platform::ReadWholeFile(path.string(), fmt::kMaxRecordBytes, &bytes);
      rc != 0) {
    return {path.string() + ": " +
            (rc == ENOENT ? std::string("no release record (the release is not signed)")
                          : std::generic_category().message(rc))};
  }
  patch::ReleaseRecord record;
  // Only `key` itself is tried, without the next-key route that signing takes, and `now` makes an
  // expired record fail.
  if (const patch::ReleaseRecord::Status status =
          patch::ReleaseRecord::Read(bytes, key, now, &record);
      status != patch::ReleaseRecord::Status::kOk) {
    return {path.string() + ": refused: " + patch::ReleaseRecord::StatusText(status)};
  }
  // Set only once the record is accepted, so a caller can take number 0 as "no record read".
  release->number = record.Number();
  release->expires = record.Expires();
  release->nextKey = record.NextKey().has_value();
  std::vector<std::string> mismatches =
      CheckServedRelease(dataDir, versionLine, record.Contents(), workers);
  for (std::string& line : CheckServedDeltas(dataDir, record.Key())) {
    mismatches.push_back(std::move(line));
  }
  return mismatches;
}

}  // namespace publish

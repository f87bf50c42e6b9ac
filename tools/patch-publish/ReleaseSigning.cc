/*
 * Numbers, dates, signs and writes release records, for a new data directory or for the one
 * version.txt names. SignRelease and Resign fill the contents in their own way and then share
 * Prepare, which picks the number, encodes the record and has the served tree read back. Prepare
 * only hands over the text; writing it is the caller's last step, so a failure before that leaves
 * the record file untouched. Messages travel up as strings, and an empty one means success.
 */
#include "tools/patch-publish/ReleaseSigning.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/TextCodec.h"
#include "patch/ReleaseRecordFormat.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "tools/patch-publish/DeltaIndexSigning.h"
#include "tools/patch-publish/LauncherSigning.h"
#include "tools/patch-publish/PackageJobs.h"
#include "tools/patch-publish/ReleaseCheck.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;
namespace fmt = patch::release_record_format;
using Status = patch::ReleaseRecord::Status;

// Numbering reads records whatever their expiry: an expired release is what a renewal renews.
constexpr int64_t kAnyTime = std::numeric_limits<int64_t>::min();

// The record at `path` read with `signer`, or with the key it names when that key endorses
// `signer` as its next key. kOk, or the status that refused it with `signer`.
Status ReadOwnRecord(const fs::path& path, const patch::PublicKey& signer,
                     patch::ReleaseRecord* record, bool* present) {
  std::string bytes;
  const int rc = platform::ReadWholeFile(path.string(), fmt::kMaxRecordBytes, &bytes);
  *present = rc != ENOENT;
  // A missing file also comes back as malformed, so callers have to look at `present` to tell a
  // missing record from a damaged one. Only a record over the size limit gets its own status.
  if (rc != 0) return rc == EFBIG ? Status::kTooLarge : Status::kMalformed;
  const Status status = patch::ReleaseRecord::Read(bytes, signer, kAnyTime, record);
  // Any status but the wrong key is final: a second key would not mend a malformed record.
  if (status != Status::kWrongKey) return status;
  const std::optional<patch::PublicKey> named = patch::ReleaseRecord::NamedKey(bytes);
  patch::ReleaseRecord before;
  // The key tried here is named by the record itself, so a good signature alone does not tie the
  // record to `signer`; its next key must also be `signer`. Example: a record signed by key A that
  // names B is accepted for signer B, while signer C still gets kWrongKey.
  if (named && patch::ReleaseRecord::Read(bytes, *named, kAnyTime, &before) == Status::kOk &&
      before.NextKey() == signer) {
    *record = std::move(before);
    return Status::kOk;
  }
  return status;
}

// Looks at the record in each directory directly below the version folder. With readable records
// numbered 4 and 7 the result is 8; with none it is 1.
std::string NextNumber(const fs::path& versionFolder, const fs::path& current,
                       const patch::PublicKey& signer, uint64_t* number) {
  uint64_t highest = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(versionFolder, ec)) {
    if (!entry.is_directory(ec)) continue;
    const fs::path path = entry.path() / fmt::kFileName;
    patch::ReleaseRecord record;
    bool present = false;
    const Status status = ReadOwnRecord(path, signer, &record, &present);
    if (status == Status::kOk) {
      // Directories come in no fixed order, so the maximum is kept rather than the last number
      // seen.
      highest = std::max(highest, record.Number());
    } else if (present && !current.empty() && fs::equivalent(entry.path(), current, ec)) {
      // Only the current release's record stops the numbering. Records in other directories that
      // this key cannot read are passed over, and so is a directory without a record. With an
      // empty `current`, as on a first publish, nothing is refused here.
      return path.string() + ": the current release record is " +
             patch::ReleaseRecord::StatusText(status) +
             " for this --sign-key (sign with the key that signed it, or with the next key it "
             "names)";
    }
  }
  // When the folder cannot be opened the loop has no entries, so without this test the numbering
  // would start again at 1.
  if (ec) return versionFolder.string() + ": " + ec.message();
  // Tested before adding one, so the number handed out never exceeds kMaxNumber.
  if (highest >= fmt::kMaxNumber) return "the release number cannot grow any more";
  *number = highest + 1;
  return "";
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Numbers, dates and signs `contents`, reads the served tree back against it; the record's
// text in `text`.
std::string Prepare(const fs::path& versionFolder, const fs::path& dataDir, const fs::path& current,
                    std::string_view versionLine, patch::ReleaseContents& contents,
                    const ReleaseSigning& signing, std::string* text, SignedRelease* result) {
  // The number and the expiry must be in `contents` before it is encoded, as the signature covers
  // the encoded record.
  if (std::string error =
          NextNumber(versionFolder, current, patch::PublicKeyOf(signing.key), &contents.number);
      !error.empty()) {
    return error;
  }
  // 90 days add 7776000 seconds; 0 days give a record that expires at the present second.
  contents.expires = platform::Now() + int64_t{signing.validForDays} * kSecondsADay;
  const std::optional<std::string> encoded = patch::ReleaseRecord::Encode(contents, signing.key);
  if (!encoded) return "the release cannot be written as a release record";
  if (signing.beforeReadBack) signing.beforeReadBack(dataDir);
  // Compares the tree with the same contents that were just encoded. The signed text is passed on
  // only when nothing differs.
  const std::vector<std::string> mismatches =
      CheckServedRelease(dataDir, versionLine, contents, signing.workers);
  if (!mismatches.empty()) {
    return "not signed: the served files differ from the digests to sign:" + Join(mismatches);
  }
  *text = *encoded;
  // Filled in before the caller has written the record, so the result counts only when the caller
  // returns no error.
  result->number = contents.number;
  result->expires = contents.expires;
  result->nextKey = contents.nextKey.has_value();
  return "";
}

}  // namespace

std::string LoadSigning(const std::string& signKey, const std::optional<std::string>& nextKey,
                        unsigned validForDays, unsigned jobs, ReleaseSigning* signing) {
  if (std::string error = LoadSignKey(signKey, &signing->key); !error.empty()) return error;
  if (nextKey) {
    // The optional needs a value first, because the loader writes the key into it.
    signing->nextKey.emplace();
    if (std::string error = LoadPublicKey("--next-key", *nextKey, &*signing->nextKey);
        !error.empty()) {
      return error;
    }
  }
  signing->validForDays = validForDays;
  signing->workers = WorkerCount(jobs);
  return "";
}

std::string CurrentRelease(const fs::path& versionFolder, std::string* versionLine,
                           fs::path* dataDir) {
  std::string text;
  const fs::path versionFile = versionFolder / kVersionFile;
  // The two extra bytes leave room for the line end, CR LF, after a line of the greatest length.
  if (const int rc = platform::ReadWholeFile(versionFile.string(),
                                             patch::TextLineReader::kVersionLine + 2, &text);
      rc != 0) {
    return versionFile.string() + ": " + std::generic_category().message(rc);
  }
  patch::TextLineReader lines(text, patch::TextLineReader::kVersionLine);
  std::string_view line;
  if (!lines.Next(&line)) return versionFile.string() + ": no version line";
  // With an empty name this is "/CompressionGameData/", the part in front of the directory name.
  const std::string prefix = VersionLine("");
  std::error_code ec;
  // What follows the prefix must be one plain directory name that exists here.
  // "/CompressionGameData/v1" gives "v1"; the prefix alone is refused as empty, and
  // "/CompressionGameData/a/b" for its separator. The separator and path tests come before the
  // disk is touched, so a name leading out of the version folder is not looked up.
  if (!line.starts_with(prefix) || line.size() == prefix.size() ||
      line.find_first_of("/\\", prefix.size()) != std::string_view::npos ||
      !patch::IsSafeGamePath(core::ToWide(line.substr(prefix.size()))) ||
      !fs::is_directory(versionFolder / line.substr(prefix.size()), ec)) {
    return versionFile.string() + ": \"" + std::string(line) + "\" names no data directory here";
  }
  *versionLine = line;
  *dataDir = versionFolder / line.substr(prefix.size());
  return "";
}

std::string SignRelease(const fs::path& versionFolder, const fs::path& dataDir,
                        const fs::path& currentDataDir, patch::ReleaseContents contents,
                        const ReleaseSigning& signing, SignedRelease* result) {
  // `contents` is the function's own copy. The directory name gives the version line and the line
  // gives its digest, so these steps keep their order and come before Prepare.
  contents.dataDir = dataDir.filename().string();
  contents.nextKey = signing.nextKey;
  const std::string versionLine = VersionLine(contents.dataDir);
  contents.digests.versionLine = patch::Sha256Of(versionLine);
  std::string text;
  if (std::string error = Prepare(versionFolder, dataDir, currentDataDir, versionLine, contents,
                                  signing, &text, result);
      !error.empty()) {
    return error;
  }
  return WriteNewFile(dataDir / fmt::kFileName, text.data(), text.size());
}

std::string Resign(const fs::path& versionFolder, const ReleaseSigning& signing,
                   SignedRelease* result) {
  std::string versionLine;
  fs::path dataDir;
  if (std::string error = CurrentRelease(versionFolder, &versionLine, &dataDir); !error.empty()) {
    return error;
  }
  const fs::path path = dataDir / fmt::kFileName;
  patch::ReleaseRecord record;
  bool present = false;
  const patch::PublicKey signer = patch::PublicKeyOf(signing.key);
  // Checked here as well as in the numbering, because renewing needs the old record's contents and
  // a missing record is an error here.
  if (const Status status = ReadOwnRecord(path, signer, &record, &present); status != Status::kOk) {
    if (!present) {
      return path.string() + ": no release record to renew (publish with --sign-key first)";
    }
    return path.string() + ": " + patch::ReleaseRecord::StatusText(status) +
           " for this --sign-key (sign with the key that signed it, or with the next key it "
           "names)";
  }
  // Entries and digests are carried over unchanged; Prepare replaces the number and the expiry.
  patch::ReleaseContents contents = record.Contents();
  // Three cases: a key given now replaces the old one; a record whose next key is the present
  // signer loses it; otherwise the record's next key stays. So after A named B, a renewal by A
  // keeps B, and the first renewal by B drops it.
  if (signing.nextKey) {
    contents.nextKey = signing.nextKey;
  } else if (contents.nextKey == signer) {
    contents.nextKey.reset();  // the rotation is done: the next key signs now
  }
  std::string text;
  // The directory being renewed is also the current one, so its own record counts in the numbering
  // and the new number is above it.
  if (std::string error =
          Prepare(versionFolder, dataDir, dataDir, versionLine, contents, signing, &text, result);
      !error.empty()) {
    return error;
  }
  // Before the record: a renewed record under a new key finds its deltas signed by that key.
  if (std::string error = RenewDeltaIndexSignature(dataDir, record.Key(), signing.key);
      !error.empty()) {
    return error;
  }
  // The last step, reached only after the read-back and the delta signature succeeded. A reader
  // finds either the old record or the new one, not half of one.
  if (const int rc = platform::WriteFileAtomically(path.string(), text, 0644); rc != 0) {
    return path.string() + ": " + std::generic_category().message(rc);
  }
  return "";
}

}  // namespace publish

/*
 * Signs a data directory's delta index, checks a served index together with its deltas, and signs
 * an index again under a new key. All three read through ReadServed and hand the directory's last
 * path component, with the index bytes, to the signing or checking call. `dataDir` must therefore
 * not end in a separator, as filename() would then be empty. Each run reads the index once, so a
 * renewal signs the very bytes it checked.
 */
#include "tools/patch-publish/DeltaIndexSigning.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/TextCodec.h"
#include "patch/DeltaIndex.h"
#include "patch/DeltaIndexSignature.h"
#include "platform/AtomicFile.h"
#include "tools/patch-publish/DeltaPublish.h"
#include "tools/patch-publish/PackageJobs.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

fs::path SignaturePath(const fs::path& dataDir) {
  return dataDir / core::ToNarrow(patch::kDeltaIndexSignatureName);
}

// The file's bytes; nothing when it is missing. `error` gets another failure.
std::optional<std::string> ReadServed(const fs::path& path, size_t most, std::string* error) {
  std::string bytes;
  const int rc = platform::ReadWholeFile(path.string(), most, &bytes);
  if (rc == ENOENT) return std::nullopt;
  // The string is still returned after such a failure, so callers test `error` before the
  // optional. Nothing clears `error` here either: it must be empty on entry.
  if (rc != 0) *error = path.string() + ": " + std::generic_category().message(rc);
  return bytes;
}

}  // namespace

std::string SignServedDeltaIndex(const fs::path& dataDir, const patch::SecretKey& key) {
  std::string error;
  const std::optional<std::string> index =
      ReadServed(dataDir / kDeltaIndexFile, patch::kMaxIndexBytes, &error);
  if (!error.empty()) return error;
  if (!index) return (dataDir / kDeltaIndexFile).string() + ": missing";
  const std::string signature = patch::SignDeltaIndex(dataDir.filename().string(), *index, key);
  return WriteNewFile(SignaturePath(dataDir), signature.data(), signature.size());
}

std::vector<std::string> CheckServedDeltas(const fs::path& dataDir, const patch::PublicKey& key) {
  std::string error;
  const std::optional<std::string> index =
      ReadServed(dataDir / kDeltaIndexFile, patch::kMaxIndexBytes, &error);
  if (!error.empty()) return {error};
  if (!index) return {};
  std::vector<std::string> mismatches;
  const std::optional<std::string> signature =
      ReadServed(SignaturePath(dataDir), patch::kMaxSignatureFile, &error);
  if (!error.empty()) return {error};
  // A fault here does not end the check: the index is still parsed and its deltas compared, so one
  // run can report both. A missing signature goes in as nullopt.
  if (std::string cause =
          patch::CheckDeltaIndexSignature(signature, dataDir.filename().string(), *index, key);
      !cause.empty()) {
    mismatches.push_back(std::string(kDeltaIndexFile) + ": " + cause);
  }
  patch::DeltaIndex parsed;
  if (std::string cause = patch::ParseDeltaIndex(*index, &parsed); !cause.empty()) {
    mismatches.push_back(std::string(kDeltaIndexFile) + ": " + cause);
    return mismatches;
  }
  for (const patch::DeltaEntry& entry : parsed.entries) {
    // Must give the path RunTask in DeltaPublish.cc wrote the delta to; the two derivations change
    // together.
    const std::string served = ServerPathOf(core::ToNarrow(patch::DeltaRemotePath(
        core::ToWide(entry.baseVersion), core::ToWide(PackageRemotePath(entry.name)))));
    const std::optional<std::string> delta =
        ReadServed(dataDir / served, patch::kMaxDeltaBytes, &error);
    // A read failure replaces the mismatches gathered so far: the result is then that one message.
    if (!error.empty()) return {error};
    if (!delta) {
      mismatches.push_back(served + ": missing");
    } else if (delta->size() != entry.deltaSize || patch::Sha256Of(*delta) != entry.deltaDigest) {
      mismatches.push_back(served + ": differs from the delta index");
    }
  }
  return mismatches;
}

std::string RenewDeltaIndexSignature(const fs::path& dataDir, const patch::PublicKey& previous,
                                     const patch::SecretKey& key) {
  std::string error;
  const std::optional<std::string> index =
      ReadServed(dataDir / kDeltaIndexFile, patch::kMaxIndexBytes, &error);
  if (!error.empty()) return error;
  // No index means nothing to renew, which counts as success; SignServedDeltaIndex treats the same
  // case as a failure.
  if (!index) return "";
  const std::optional<std::string> signature =
      ReadServed(SignaturePath(dataDir), patch::kMaxSignatureFile, &error);
  if (!error.empty()) return error;
  // The previous key has to vouch for these bytes first. Without this the new key would sign an
  // index altered since it was last signed.
  if (std::string cause =
          patch::CheckDeltaIndexSignature(signature, dataDir.filename().string(), *index, previous);
      !cause.empty()) {
    return (dataDir / kDeltaIndexFile).string() + ": " + cause + ": not signed again";
  }
  const std::string renewed = patch::SignDeltaIndex(dataDir.filename().string(), *index, key);
  if (const int rc = platform::WriteFileAtomically(SignaturePath(dataDir).string(), renewed, 0644);
      rc != 0) {
    return SignaturePath(dataDir).string() + ": " + std::generic_category().message(rc);
  }
  return "";
}

}  // namespace publish

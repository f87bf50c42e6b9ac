/*
 * Keeps the signed record of the installed release and checks the game's file against it. The
 * methods share no memory, only files in the working folder: Stage or StageKeptCopy settles
 * whether a staged copy exists, Keep turns a staged copy into the kept one, and ProveGame reads
 * the kept one alone, so a staged release has no say before Keep. ProveGame goes from the key to
 * the record, the size and the stored proof, and hashes the game only when that proof does not
 * match.
 */
#include "patch/InstalledRelease.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "core/Deployment.h"
#include "patch/LauncherSignature.h"
#include "patch/ReleaseRecord.h"
#include "patch/ReleaseRecordFormat.h"
#include "patch/ReleaseTrust.h"
#include "patch/Sha256.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/WorkingFolder.h"

namespace patch {
namespace {

constexpr size_t kReadPiece = size_t{1} << 20;
constexpr size_t kComparePiece = size_t{64} << 10;
constexpr char kGameName[] = "Game.bin";
constexpr char kFileCheckHint[] = " a file check installs the signed release again.";

// What a proof holds: the file's state when its digest was last found to be the record's.
std::string ProofText(const platform::PathInfo& info, const Sha256Digest& digest) {
  // The text is compared as a whole, so a change in one field, or a record with another digest,
  // makes the stored proof useless. The blanks and the colon keep neighbouring numbers from
  // running together.
  return std::to_string(info.size) + " " + std::to_string(info.writeTimeNs) + " " +
         std::to_string(info.changeTimeNs) + " " + std::to_string(info.device) + ":" +
         std::to_string(info.inode) + " " + Sha256Hex(digest) + "\n";
}

// Nothing when the file cannot be read whole.
std::optional<Sha256Digest> FileDigest(const std::string& path, uint64_t* bytesHashed) {
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file.IsOpen()) return std::nullopt;
  Sha256 sha;
  std::vector<uint8_t> buffer(kReadPiece);
  for (;;) {
    // A read error gives no digest at all, so a partly read file is never taken for a shorter one.
    // The byte count already added stays in *bytesHashed.
    const int64_t read = file.Read(buffer.data(), buffer.size());
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    *bytesHashed += static_cast<uint64_t>(read);
    sha.Update(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(read)));
  }
  return sha.Finish();
}

// True when the file at `path` holds exactly `bytes`.
bool FileHolds(const std::string& path, std::string_view bytes) {
  const platform::PathInfo info = platform::GetPathInfo(path);
  // The size is compared first, so a record of another length is told apart without opening the
  // file.
  if (info.kind != platform::PathKind::kFile || info.size != bytes.size()) return false;
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file.IsOpen()) return false;
  std::vector<uint8_t> buffer(kComparePiece);
  size_t at = 0;
  for (;;) {
    const int64_t read = file.Read(buffer.data(), buffer.size());
    if (read < 0) return false;
    // The file can shrink after its size was read; an early end leaves `at` below the expected
    // length and counts as different.
    if (read == 0) return at == bytes.size();
    const size_t length = static_cast<size_t>(read);
    // `at` never passes bytes.size(), so the subtraction cannot wrap. A file that grew since the
    // size check fails the length test before memcmp could run past `bytes`.
    if (length > bytes.size() - at || std::memcmp(buffer.data(), bytes.data() + at, length) != 0) {
      return false;
    }
    at += length;
  }
}

}  // namespace

int InstalledRelease::Stage(const std::string& downloaded, std::string_view bytes) {
  const std::string staged = platform::ResolveGamePath(kStagedCopy);
  if (FileHolds(platform::ResolveGamePath(kRecordCopy), bytes)) {
    // A staged copy left behind would be written over the matching kept copy by the next Keep.
    platform::RemoveFile(staged);  // one an earlier session left
    platform::RemoveFile(downloaded);
    return 0;
  }
  // The rename's result goes to the caller, as a failure here means that this record was not
  // staged.
  return platform::RenameFile(downloaded, staged);
}

void InstalledRelease::StageKeptCopy(const std::string& downloaded) {
  platform::RemoveFile(platform::ResolveGamePath(kStagedCopy));
  platform::RemoveFile(downloaded);
}

int InstalledRelease::Keep() {
  const std::string staged = platform::ResolveGamePath(kStagedCopy);
  std::string bytes;
  if (const int error =
          platform::ReadWholeFile(staged, release_record_format::kMaxRecordBytes, &bytes);
      error != 0) {
    // The missing file is the normal case after StageKeptCopy or a matching Stage, so it is
    // success; other read errors are passed on.
    return error == ENOENT ? 0 : error;  // none staged: the kept copy is the record
  }
  // Staged only when it differs from the kept copy (Stage).
  const int error =
      platform::WriteFileAtomically(platform::ResolveGamePath(kRecordCopy), bytes, 0644);
  // The staged copy goes only after the kept one is written, so after a failed write Keep can be
  // called again with the same bytes.
  if (error == 0) platform::RemoveFile(staged);
  return error;
}

std::string InstalledRelease::ProveGame(std::string_view keyText, const std::string& gamePath,
                                        uint64_t* bytesHashed) {
  uint64_t hashed = 0;
  // Points at a local when the caller wants no count, so the code below writes through the pointer
  // without testing it.
  if (bytesHashed == nullptr) bytesHashed = &hashed;
  *bytesHashed = 0;
  if (keyText.empty()) return {};
  const std::string refused = "The game is not started: ";
  const std::optional<PublicKey> configured = ParsePublicKey(keyText);
  if (!configured) return refused + "updatePublicKey in deployment.ini is not a key.";
  std::string bytes;
  if (platform::ReadWholeFile(platform::ResolveGamePath(kRecordCopy),
                              release_record_format::kMaxRecordBytes, &bytes) != 0) {
    return refused + "no signed release is installed here;" + kFileCheckHint;
  }
  const std::string folder = platform::CurrentFolder();
  const ReleaseTrustState trust =
      ReleaseTrust(folder, ReleaseTrust::OutsidePath(folder)).Load(*configured);
  // The configured key is the default. The key the record names is read before the signature is
  // checked, so it is used only if it is already among the trusted next keys; a record naming some
  // other key is still checked with the configured one.
  PublicKey key = *configured;
  if (const std::optional<PublicKey> named = ReleaseRecord::NamedKey(bytes);
      named &&
      std::find(trust.nextKeys.begin(), trust.nextKeys.end(), *named) != trust.nextKeys.end()) {
    key = *named;
  }
  // The session proved the whole record before it kept it: only Game.bin's line is read, after
  // the signature (the expiry does not stop an installed game).
  std::optional<ReleaseEntry> entry;
  if (const ReleaseRecord::Status status =
          ReleaseRecord::FindEntry(bytes, key, u"Game.bin", &entry);
      status != ReleaseRecord::Status::kOk) {
    return refused + "the installed release record is refused (" +
           ReleaseRecord::StatusText(status) + ");" + kFileCheckHint;
  }
  // A record can pass its signature and yet have no line for the game, which is a refusal of its
  // own.
  if (!entry) return refused + kGameName + " is not in the signed release.";
  const platform::PathInfo info = platform::GetPathInfo(gamePath);
  // A wrong size settles the matter without hashing, and it is tested ahead of the stored proof.
  if (info.kind != platform::PathKind::kFile || info.size != entry->size) {
    return refused + kGameName + " is not the size the signed release gives it;" + kFileCheckHint;
  }
  const std::string proofPath = platform::ResolveGamePath(kProofFile);
  std::string proof;
  // The expected proof is built from the file's present state and the record's digest. A missing,
  // damaged or outdated proof is no error; it only leads to the hash below.
  if (platform::ReadWholeFile(proofPath, 4096, &proof) == 0 &&
      proof == ProofText(info, entry->installed)) {
    return {};
  }
  const std::optional<Sha256Digest> digest = FileDigest(gamePath, bytesHashed);
  // A game that cannot be read whole has no digest and is refused like one that differs.
  if (!digest || *digest != entry->installed) {
    return refused + kGameName + " differs from the signed release;" + kFileCheckHint;
  }
  // The state read before the digest: a change meanwhile makes the next start hash again.
  platform::WriteFileAtomically(proofPath, ProofText(info, entry->installed), 0644);
  // The result of writing the proof is not looked at: without a proof the next start just hashes
  // the game again.
  return {};
}

std::string InstalledRelease::ProveDeployedGame(const std::string& gamePath) {
  return ProveGame(core::Deployment().updatePublicKey, gamePath);
}

}  // namespace patch

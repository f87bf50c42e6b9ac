/*
 * Brings the installed launcher up to the listed one and stops at the first check that fails.
 * Run() copies the list entry, fetches signature and package into the work folder, checks the
 * packed bytes when a key is configured, then the unpacked ones, and only then writes over the
 * installed launcher. Returns before that write leave the installed launcher as it was. SetRelease
 * belongs before Run(), since a record's key takes the place of the configured one, and Restart()
 * belongs after a result with `restart` set.
 */
#include "patch/SelfUpdate.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <system_error>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "patch/LauncherSignature.h"
#include "patch/NotStoredCause.h"
#include "patch/PackageUnpack.h"
#include "patch/RefusedLauncherUpdate.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/ProcessRestart.h"
#include "platform/VersionLabel.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr char16_t kLauncherKey[] = u"launcher.exe";
constexpr char16_t kLauncherName[] = u"Launcher.exe";
constexpr char16_t kWorkFolder[] = u"new_gamedata";
constexpr char16_t kOldList[] = u"GameDataFileList_old.txt";
constexpr char16_t kRefusedFile[] = u"RefusedLauncher.txt";
constexpr char kLauncherText[] = "Launcher.exe";

std::string Narrow(std::u16string_view path) {
  return core::ToNarrow(path);
}

// Every read error becomes nullopt, so callers cannot tell an absent file from one that could not
// be read; Replace therefore has to supply an errno of its own.
std::optional<std::string> ReadSmall(const std::u16string& path, size_t maxBytes) {
  std::string bytes;
  const std::string resolved = platform::ResolveGamePath(Narrow(path));
  if (platform::ReadWholeFile(resolved, maxBytes, &bytes) != 0) return std::nullopt;
  return bytes;
}

// The span borrows the string's memory, so `text` must outlive it.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// kValid would also come out as "bad", so the caller rules it out first. Run() compares against
// the text built from "missing"; change both together.
const char* CheckName(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kMissing:
      return "missing";
    case SignatureCheck::kMalformed:
      return "malformed";
    default:
      return "bad";
  }
}

// All five values must agree. The same package under a new signature file has another digest and
// so gets a fresh try, as does the same update after a key change.
bool SameUpdate(const RefusedLauncherUpdate& refused, const FILELIST& entry,
                const std::string& keyFingerprint, const std::string& signatureDigest) {
  return refused.crc == entry.crc && refused.size == entry.size && refused.time == entry.time &&
         refused.keyFingerprint == keyFingerprint && refused.signatureDigest == signatureDigest;
}

// The key the signature is checked with, by its bytes (however the text spells it); the text
// itself when it is no key.
std::string KeyFingerprint(const std::string& keyText, const ReleaseRecord* release) {
  // A record's key wins over the configured text, as in SignatureProblem, so the fingerprint names
  // the key the check really uses.
  const std::optional<PublicKey> key =
      release != nullptr ? std::optional<PublicKey>(release->Key()) : ParsePublicKey(keyText);
  if (!key) return RefusedLauncherUpdate::FingerprintOf(keyText);
  return RefusedLauncherUpdate::FingerprintOf(
      std::string_view(reinterpret_cast<const char*>(key->data()), key->size()));
}

}  // namespace

SelfUpdate::SelfUpdate(CDownloadClient& client, PatchHost& host, pack::PackCtrl& pack,
                       const std::atomic<bool>& stopRequested, NeedsUpdateFn needsUpdate)
    : m_Client(client),
      m_Host(host),
      m_Pack(pack),
      m_StopRequested(stopRequested),
      m_NeedsUpdate(std::move(needsUpdate)),
      m_Exec(platform::ReplaceProcess),
      m_EndProcess([](int exitCode) { platform::EndProcess(exitCode); }) {}

std::u16string SelfUpdate::Path(std::u16string_view name) const {
  std::u16string path = m_WorkPrefix;
  path += name;
  return path;
}

SelfUpdate::Result SelfUpdate::Run() {
  const FILELIST* listed = g_NewFileList.Find(kLauncherKey);
  if (listed == nullptr) {
    m_Host.ShowMessageBox({"Important file miss", "Upgrade Error", platform::MessageButtons::kOk,
                           platform::MessageIcon::kError, platform::MessageAnswer::kOk});
    return {false, SessionState::kLauncherMissing, {}, {}};
  }
  // A copy, so the steps below do not depend on the pointer into g_NewFileList staying valid
  // through the download and the message boxes.
  const FILELIST entry = *listed;
  if (!m_NeedsUpdate(entry)) return {false, SessionState::kOk, {}, {}};
  const std::string& keyText = core::Deployment().updatePublicKey;
  const std::string refusedPath = platform::ResolveGamePath(Narrow(Path(kRefusedFile)));
  const std::u16string folder = Path(kWorkFolder);
  platform::MakeFolder(Narrow(folder));
  const std::u16string package = folder + u"\\_" + kLauncherName;
  // With a key the signature comes first: it is small, and it tells an update signed again since
  // from the one refused before.
  FetchedSignature signature;
  // Without a key `signature` keeps its defaults, and the kept refusal below is ignored because
  // keyText is empty.
  if (!keyText.empty()) signature = FetchSignature(package + u".sig");
  const std::string signatureDigest = RefusedLauncherUpdate::DigestOf(signature.bytes);
  const std::string keyFingerprint = KeyFingerprint(keyText, m_Release);
  if (const std::optional<RefusedLauncherUpdate> refused = RefusedLauncherUpdate::Load(refusedPath);
      refused && !keyText.empty() && SameUpdate(*refused, entry, keyFingerprint, signatureDigest)) {
    return Refused(std::string(kLauncherText) + " update refused before (" + refused->reason +
                       "): not fetched again until the server publishes another",
                   CauseKind::kBadData);
  }

  const std::u16string unpacked = UnpackedPath(m_WorkPrefix, kLauncherName);
  const std::u16string target = Path(kLauncherName);
  // A failed download leaves the state at kOk, so only the cause tells it from a launcher that was
  // already current.
  if (!m_Client.Download(kLauncherKey, u"_Launcher.exe", package,
                         static_cast<uint32_t>(entry.size))) {
    // A stop is no cause; otherwise the last attempt's, as for any file not fetched.
    return {false, SessionState::kOk, {}, m_StopRequested.load() ? Cause{} : m_Client.LastCause()};
  }
  // Checked before unpacking, so with a key configured a package that fails never reaches the
  // unpacker.
  if (std::string problem = SignatureProblem(package, signature.bytes); !problem.empty()) {
    platform::RemoveFile(Narrow(package));
    // A signature the server could not deliver is the server's fault, not a verdict.
    const bool undelivered =
        problem == "signature missing" && signature.failure.kind == CauseKind::kServer;
    // The words replace "signature missing" before the notice is built and before `problem` could
    // be saved as the reason.
    if (undelivered) problem = "signature not fetched (" + CauseText(signature.failure) + ")";
    std::string notice =
        std::string(kLauncherText) + " update refused: " + problem + "; the running launcher stays";
    // Kept only for a verdict on what the server published: a signature that could not be
    // fetched for a server or network fault is tried again next time.
    if (signature.lasting && RefusedLauncherUpdate{entry.crc, entry.size, entry.time,
                                                   keyFingerprint, signatureDigest, problem}
                                     .Save(refusedPath) == 0) {
      // Promised only when Save returned 0; without the record the next session would fetch the
      // update again. A signature that is not `lasting` skips Save altogether.
      notice += ", and this update is not fetched again";
    }
    return Refused(notice, undelivered ? CauseKind::kServer : CauseKind::kBadData);
  }
  // Filled by the unpacker but not compared: the list's CRC is that of the unpacked launcher,
  // which is computed from the file below.
  uint32_t packageCrc = 0;
  if (!UnpackToDisk(m_Pack, unpacked, 0, &packageCrc)) {
    return {false,
            SessionState::kUnpackFailed,
            {},
            {CauseKind::kBadData, "_Launcher.exe", "the package is damaged: it does not unpack"}};
  }

  uint32_t crc = 0;
  core::CCrc32().Crc32cFile(Narrow(unpacked), &crc);
  if (crc != entry.crc) {
    report::WriteSessionReport(u"%u:%u", entry.crc, crc);
    platform::RemoveFile(Narrow(unpacked));
    return {false, SessionState::kChecksum, {}, CrcMismatchCause(kLauncherName, crc, entry.crc)};
  }
  // Comes after the CRC, so the label is read from a file already known to match the list.
  if (!ZoneMatches(unpacked)) {
    m_Host.ShowMessageBox({"Wrong Zone Version", "--Upgrade--Self close",
                           platform::MessageButtons::kOk, platform::MessageIcon::kNone,
                           platform::MessageAnswer::kOk});
    m_EndProcess(0);
    return {false, SessionState::kOk, {}, {}};  // only when the process end was replaced (tests)
  }
  if (const int error = Replace(unpacked, target); error != 0) {
    report::WriteSessionReport(u"%s -> %s copy fail.", unpacked, target);
    return {false, SessionState::kOk, {}, NotWrittenCause(kLauncherName, error)};
  }
  // The old list, the file time and the kept refusal change only after Replace succeeded; done
  // earlier, a failed write would leave the old list naming a launcher that is not on disk.
  g_OldFileList.Insert(entry);
  platform::SetWriteTime(Narrow(target), entry.time);
  RefusedLauncherUpdate::Forget(refusedPath);
  return {true, SessionState::kOk, {}, {}};
}

SelfUpdate::Result SelfUpdate::Refused(const std::string& notice, CauseKind kind) {
  // The notice is passed as an argument, not as the format, so a "%" in a transfer's words is
  // printed as it stands.
  report::WriteSessionReport(u"%s", notice);
  return {false, SessionState::kChecksum, notice, {kind, "", notice}};
}

// Returns a phrase that Run() places after "update refused: "; an empty string means go on, so
// each failing path has to return some text.
std::string SelfUpdate::SignatureProblem(const std::u16string& package,
                                         const std::optional<std::string>& signature) {
  const std::string& keyText = core::Deployment().updatePublicKey;
  if (keyText.empty()) {
    report::WriteSessionReport(u"%s update is not signed: no update key is configured",
                               kLauncherName);
    return {};
  }
  const std::optional<PublicKey> key =
      m_Release != nullptr ? std::optional<PublicKey>(m_Release->Key()) : ParsePublicKey(keyText);
  if (!key) return "updatePublicKey is not a key";
  // A package that cannot be read or exceeds kMaxLauncherBytes is refused on both paths: as
  // differing from the release with a record, as a bad signature without one.
  const std::optional<std::string> bytes = ReadSmall(package, kMaxLauncherBytes);
  if (m_Release != nullptr) {
    // With a record in force, the package's SHA-256 must match first and the signature is still
    // checked after it; neither replaces the other.
    const std::optional<ReleaseEntry> signedEntry = m_Release->Find(kLauncherName);
    if (!bytes || !signedEntry || Sha256Of(*bytes) != signedEntry->package) {
      return "the package differs from the signed release";
    }
  }
  const SignatureCheck check =
      bytes ? CheckSignature(Bytes(*bytes), signature, *key) : SignatureCheck::kBad;
  if (check == SignatureCheck::kValid) return {};
  return std::string("signature ") + CheckName(check);
}

SelfUpdate::FetchedSignature SelfUpdate::FetchSignature(const std::u16string& local) {
  FetchedSignature fetched;
  // Removes a leftover from an earlier session, which could otherwise be taken for this update's
  // signature.
  platform::RemoveFile(Narrow(local));
  if (m_Client.TransferWithin(u"launcher.exe.sig", u"_Launcher.exe.sig", local,
                              kSignatureAttempts) == TransferResult::kOk) {
    // A file that arrived but cannot be read within kMaxSignatureFile leaves `bytes` empty while
    // `lasting` stays true, so it counts as a verdict on what was published.
    fetched.bytes = ReadSmall(local, kMaxSignatureFile);
  } else {
    fetched.failure = m_StopRequested.load() ? Cause{} : m_Client.LastCause();
    // Bad data stays lasting, since the server did answer; a server fault or a stop does not, and
    // the update is tried again next time.
    fetched.lasting = !m_StopRequested.load() && fetched.failure.kind != CauseKind::kServer;
  }
  platform::RemoveFile(Narrow(local));
  return fetched;
}

bool SelfUpdate::ZoneMatches(const std::u16string& unpacked) {
  platform::VersionLabel label;
  const platform::VersionLabelResult result = platform::ReadVersionLabel(Narrow(unpacked), &label);
  // An unreadable label counts as the wrong zone.
  return result == platform::VersionLabelResult::kOk &&
         label.internalName == core::Deployment().zoneLabel;
}

int SelfUpdate::Replace(const std::u16string& unpacked, const std::u16string& target) {
  const std::optional<std::string> bytes = ReadSmall(unpacked, kMaxLauncherBytes);
  if (!bytes) return EIO;
  const std::string resolved = platform::ResolveGamePath(Narrow(target));
  // Mode 0755 keeps the new file executable, which the exec in Restart() needs.
  return platform::WriteFileAtomically(resolved, *bytes, 0755);
}

int SelfUpdate::Restart(const std::vector<std::string>& arguments) {
  // Has to precede the exec, which does not return when it succeeds.
  platform::RemoveFile(Narrow(Path(kOldList)));
  std::vector<std::string> argv = {Narrow(kLauncherName), "-noreborn"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string path = platform::ResolveGamePath(Narrow(Path(kLauncherName)));
  // A name without a slash may be searched for on PATH instead of in the working folder, so
  // "Launcher.exe" becomes "./Launcher.exe".
  if (path.find('/') == std::string::npos) path = "./" + path;
  const int error = m_Exec(path, argv);
  report::WriteSessionReport(u"%s -noreborn restart failed: %s", kLauncherName,
                             std::generic_category().message(error));
  return error;
}

}  // namespace patch

// The signed release record a session of CPatchEngine is held to: fetched from the data
// directory right after version.txt, proved before any list is used (patch/ReleaseGuard.h).
#include <cstring>
#include <optional>
#include <string>

#include "core/Deployment.h"
#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/CPatchEngine.h"
#include "patch/InstalledRelease.h"
#include "patch/ReleaseRecordFormat.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/WorkingFolder.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

namespace fmt = release_record_format;

// A few attempts, counted as one download's retries, as for the launcher's signature: a record
// that is not there must not keep the session waiting, and the cause is said at once.
constexpr int kRecordAttempts = 3;
constexpr char16_t kRecordName[] = u"release.rec";

}  // namespace

bool CPatchEngine::ProveRelease(bool versionFetched) {
  m_Release = ReleaseGuard(core::Deployment().updatePublicKey);
  if (!m_Release.KeyConfigured()) {
    report::WriteSessionReport(
        u"The release is not signed: no updatePublicKey is configured, files are trusted on "
        u"their CRC-32C");
    return true;
  }
  if (!versionFetched) {
    RefuseRelease(
        {CauseKind::kBadData, "version.txt", "not fetched, so no signed release can be proved"});
    return false;
  }
  const std::u16string folder = m_WorkPrefix + u"new_gamedata\\data\\";
  core::FileMgr().DirCreate(folder.c_str());
  const std::u16string local = folder + kRecordName;
  const std::string localPath = platform::ResolveGamePath(core::ToNarrow(local));
  platform::RemoveFile(localPath);
  std::optional<std::string> bytes;
  if (m_Client.TransferWithin(kRecordName, kRecordName, local, kRecordAttempts) ==
      TransferResult::kOk) {
    std::string read;
    if (platform::ReadWholeFile(localPath, fmt::kMaxRecordBytes, &read) == 0) {
      bytes = std::move(read);
    }
  }
  // A stop during the last attempt is the player's, not a missing record.
  if (!bytes && m_Control.StopRequested()) {
    platform::RemoveFile(localPath);
    StopCheck();
    return false;
  }
  if (!bytes && m_Client.LastCause().kind == CauseKind::kServer) {
    platform::RemoveFile(localPath);
    m_Result.Record(m_Client.LastCause());
    PostStatus(core::ToWide(CauseText(m_Client.LastCause())), kStatusAlert);
    return false;
  }
  // What earlier sessions installed: the lowest number accepted, the keys rotated to.
  ReleaseTrustState trust;
  if (m_Release.Key()) trust = InstalledTrust().Load(*m_Release.Key());
  const std::string problem = m_Release.Accept(bytes, platform::Now(), m_Client.VersionDir().View(),
                                               trust.nextKeys, trust.highestNumber);
  if (!problem.empty()) {
    platform::RemoveFile(localPath);
    RefuseRelease({CauseKind::kBadData, fmt::kFileName, problem});
    return false;
  }
  // Kept on disk, not in memory, for the install folder's copy once the session completes.
  if (const int error = InstalledRelease::Stage(localPath, *bytes); error != 0) {
    report::WriteSessionReport(u"The release record could not be staged: %s",
                               std::string(std::strerror(error)));
  }
  report::WriteSessionReport(u"Signed release %s number %s accepted",
                             core::ToWide(m_Release.Record()->DataDir()),
                             std::to_string(m_Release.Record()->Number()));
  return true;
}

void CPatchEngine::KeepInstalledRelease() {
  const ReleaseRecord* record = m_Release.Record();
  if (record == nullptr) return;
  if (const int error = InstalledTrust().Save(*record); error != 0) {
    report::WriteSessionReport(u"The installed release's number could not be kept: %s",
                               std::string(std::strerror(error)));
  }
  // The game start proves Game.bin against this copy.
  if (const int error = InstalledRelease::Keep(); error != 0) {
    report::WriteSessionReport(u"The installed release record could not be kept: %s",
                               std::string(std::strerror(error)));
  }
}

ReleaseTrust CPatchEngine::InstalledTrust() const {
  const std::string folder = platform::CurrentFolder();
  return ReleaseTrust(folder, ReleaseTrust::OutsidePath(folder));
}

void CPatchEngine::RefuseRelease(const Cause& cause) {
  m_Result.SetState(SessionState::kChecksum);
  m_Result.Record(cause);
  const std::u16string text = core::ToWide("Refused: " + CauseText(cause));
  report::WriteSessionReport(u"%s", text);
  PostStatus(text, kStatusAlert);
}

}  // namespace patch

// ReleaseTrust: what a launcher keeps of the signed releases it installed, so an older record
// (a rollback to a release with known faults) and a record signed by a key it has not been
// handed are refused, and a rotated key is accepted.
//
// Two copies, each replaced whole (platform/AtomicFile.h) once a session installed a release
// completely: "ReleaseState.txt" in the install folder, and one below the launcher's XDG
// folder (platform/XdgFolders.h) named by the SHA-256 of the install folder's absolute path,
// "<LauncherConfigFolder()>/releases/<64 hex>". Deleting one copy is not enough: Load takes
// the higher number of the two, and the next keys from both.
//
// Text, LF lines: "release-state 1", "number <decimal>", then per next key seen
// "next-key <signer 64 hex> <key 64 hex> <endorsement 128 hex>". Load trusts a next key only
// when its endorsement verifies from a key it already trusts, starting at the configured
// one: a copy edited to add a key adds none. Unreadable or malformed copies count as absent
// (the other copy still holds the number).
//
// Thread-safety: none needed; used on the session's worker. Paths are the caller's values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/LauncherSignature.h"
#include "patch/ReleaseRecord.h"

namespace patch {

struct ReleaseTrustState {
  uint64_t highestNumber = 0;
  std::vector<PublicKey> nextKeys;  // proved, in the order they were seen
};

class ReleaseTrust {
 public:
  static constexpr char kInstallCopy[] = "ReleaseState.txt";

  // `installFolder` is the install folder's absolute path; `outsideCopy` the other copy's
  // path (OutsidePath of it, or a test's).
  ReleaseTrust(std::string installFolder, std::string outsideCopy);
  // "<LauncherConfigFolder()>/releases/<SHA-256 of installFolder>"; empty without a home.
  static std::string OutsidePath(const std::string& installFolder);

  ReleaseTrustState Load(const PublicKey& configured) const;
  // Records `record` as installed: its number (when higher) and its next key (with the
  // endorsement of the key that signed it). 0 when both copies were written, else the
  // first errno.
  int Save(const ReleaseRecord& record) const;

 private:
  std::string m_InstallCopy;
  std::string m_OutsideCopy;
};

}  // namespace patch

// ReleaseGuard: the signed release record (ReleaseRecord.h) one patch session is held to when
// the deployment names an update key, and the comparisons of what the server sent with it.
//
// Without a key (an empty `keyText`) nothing is in force: KeyConfigured() is false and the
// session trusts the server as it always did. With one, Accept must succeed before the session
// uses anything the server sent after version.txt; every other check then compares served
// bytes with the record. Each check returns an empty text when the bytes are the record's,
// else why not, in words for the cause of the session's end ("differs from the signed
// release"). A key text that is no key refuses every record: a configured key never turns
// into no check.
//
// Accept takes the record's bytes as downloaded (nullopt: none could be fetched), the current
// time, version.txt's line (the client's version directory), the keys the launcher trusts
// besides the configured one (next keys it has seen, ReleaseTrust.h) and the highest release
// number installed before; it refuses, in this order: no record, a record ReleaseRecord::Read
// refuses (another game's key, a changed byte, expired, ...), a data directory other than the
// version line's, a version line of other bytes, and a number lower than `lowestNumber`.
//
// Values; Record() is read-only after Accept, so the decode workers may read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/LauncherOwnFile.h"
#include "patch/LauncherSignature.h"
#include "patch/ReleaseRecord.h"
#include "patch/Sha256.h"

namespace patch {

class ReleaseGuard {
 public:
  explicit ReleaseGuard(std::string_view keyText);

  bool KeyConfigured() const { return m_Configured; }
  // The configured key; nothing without one or when its text is no key.
  const std::optional<PublicKey>& Key() const { return m_Key; }
  // The accepted record; null before Accept succeeded (and always without a key).
  const ReleaseRecord* Record() const { return m_Accepted ? &m_Record : nullptr; }
  // The launcher's own files are a signed release's to name; an unsigned one's lists may not.
  OwnFileRule OwnFiles() const {
    return Record() != nullptr ? OwnFileRule::kSignedRelease : OwnFileRule::kRefused;
  }

  // Where Accept's bytes come from: the server, or the install's own kept copy of a record it
  // proved before (the server answered that it is unchanged, or sent bytes of its digest,
  // ProvedRecordTag.h), whose signature is not proved again; every other check is made.
  enum class Source { kServed, kProvedCopy };

  std::string Accept(const std::optional<std::string>& bytes, int64_t now,
                     std::u16string_view versionLine, const std::vector<PublicKey>& moreKeys,
                     uint64_t lowestNumber, Source source = Source::kServed);
  // True when `versionLine` names the data directory `dataDir`.
  static bool NamesDataDir(std::u16string_view versionLine, std::string_view dataDir);

  // `listName` is kMainList or kTranslateList; `package` the list's package as served, `text`
  // what it unpacked to.
  std::string CheckListPackage(std::u16string_view listName, std::string_view package) const;
  std::string CheckListText(std::u16string_view listName, std::string_view text) const;
  std::string CheckDeleteList(std::string_view bytes) const;
  // One file as the session is about to store it: the listed `size`, the SHA-256 of its
  // package as received and of its unpacked bytes (null: the package did not unpack; the
  // rest is still compared).
  std::string CheckFile(std::u16string_view name, uint64_t size, const Sha256Digest& package,
                        const Sha256Digest* installed) const;
  // One file rebuilt from a delta (no package was served): its size and bytes.
  std::string CheckRebuiltFile(std::u16string_view name, uint64_t size,
                               const Sha256Digest& installed) const;

 private:
  std::optional<ReleaseEntry> SignedAtSize(std::u16string_view name, uint64_t size,
                                           std::string* problem) const;

  bool m_Configured = false;
  std::optional<PublicKey> m_Key;  // null when the configured text is no key
  bool m_Accepted = false;
  ReleaseRecord m_Record;
};

}  // namespace patch

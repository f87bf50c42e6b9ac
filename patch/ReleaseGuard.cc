/*
 * Holds a session to one signed release: Accept() picks the key, reads the record and ties it to
 * version.txt, and the checks then compare served bytes with the digests in it. The checks share
 * m_Accepted and m_Record, and until Accept() has succeeded they answer with a problem instead of
 * comparing. File checks go through SignedAtSize(), which finds the entry and settles the size
 * before a digest is looked at. An empty string means agreement throughout; other text is the
 * reason for the refusal.
 */
#include "patch/ReleaseGuard.h"

#include <algorithm>

#include "core/TextCodec.h"
#include "patch/FileLists.h"

namespace patch {
namespace {

// version.txt names the data directory below this folder.
constexpr char kVersionFolder[] = "/CompressionGameData/";
// Appended to a word for what was compared, as in "package differs from the signed release".
constexpr char kDiffers[] = "differs from the signed release";

}  // namespace

// The two members tell three cases apart: no key text, a key that parses, and a text that does not
// parse. In the last, m_Configured is true while m_Key is empty, and Accept() refuses at its first
// test.
ReleaseGuard::ReleaseGuard(std::string_view keyText) : m_Configured(!keyText.empty()) {
  if (m_Configured) m_Key = ParsePublicKey(keyText);
}

std::string ReleaseGuard::Accept(const std::optional<std::string>& bytes, int64_t now,
                                 std::u16string_view versionLine,
                                 const std::vector<PublicKey>& moreKeys, uint64_t lowestNumber,
                                 Source source) {
  // Cleared first, so a call that fails after an earlier success leaves no record in force.
  m_Accepted = false;
  if (!m_Key) return "updatePublicKey in deployment.ini is not a key";
  if (!bytes) return "no release record (the release is not signed)";
  // The record names its key; it is read with that key only when the launcher trusts it.
  PublicKey key = *m_Key;
  // The named key is so far just a claim in the bytes. It is used when it is among `moreKeys`;
  // otherwise the configured key stays, and a record naming some other key ends as kWrongKey.
  if (const std::optional<PublicKey> named = ReleaseRecord::NamedKey(*bytes);
      named && std::find(moreKeys.begin(), moreKeys.end(), *named) != moreKeys.end()) {
    key = *named;
  }
  ReleaseRecord record;
  const ReleaseRecord::Status status = source == Source::kProvedCopy
                                           ? ReleaseRecord::ReadProved(*bytes, key, now, &record)
                                           : ReleaseRecord::Read(*bytes, key, now, &record);
  if (status != ReleaseRecord::Status::kOk) {
    return std::string("refused: ") + ReleaseRecord::StatusText(status);
  }
  const std::string line = core::ToNarrow(versionLine);
  if (!NamesDataDir(versionLine, record.DataDir())) {
    return "signed for data directory " + record.DataDir() + ", version.txt names \"" + line + "\"";
  }
  if (Sha256Of(line) != record.Digests().versionLine) return "version.txt " + std::string(kDiffers);
  // An equal number passes, so the installed release can be accepted again: with `lowestNumber` 7,
  // release 6 is refused and 7 is taken.
  if (record.Number() < lowestNumber) {
    return "release " + std::to_string(record.Number()) + " is older than release " +
           std::to_string(lowestNumber) + " installed before";
  }
  m_Record = std::move(record);
  m_Accepted = true;
  return {};
}

// The match is exact: for `dataDir` "v12" the line must be "/CompressionGameData/v12", with
// nothing before or after it.
bool ReleaseGuard::NamesDataDir(std::u16string_view versionLine, std::string_view dataDir) {
  return core::ToNarrow(versionLine) == kVersionFolder + std::string(dataDir);
}

std::string ReleaseGuard::CheckListPackage(std::u16string_view listName,
                                           std::string_view package) const {
  if (!m_Accepted) return "no signed release";
  const ReleaseDigests& digests = m_Record.Digests();
  // Any name other than kMainList is compared with the translate list's digest.
  const bool main = listName == kMainList;
  return Sha256Of(package) == (main ? digests.mainListPackage : digests.translateListPackage)
             ? std::string()
             : "package " + std::string(kDiffers);
}

std::string ReleaseGuard::CheckListText(std::u16string_view listName, std::string_view text) const {
  if (!m_Accepted) return "no signed release";
  const ReleaseDigests& digests = m_Record.Digests();
  const bool main = listName == kMainList;
  return Sha256Of(text) == (main ? digests.mainList : digests.translateList)
             ? std::string()
             : "text " + std::string(kDiffers);
}

std::string ReleaseGuard::CheckDeleteList(std::string_view bytes) const {
  if (!m_Accepted) return "no signed release";
  return Sha256Of(bytes) == m_Record.Digests().deleteList ? std::string() : kDiffers;
}

// The signed entry of `name` when the release is accepted and names it at `size`; else none,
// with `*problem` saying why.
std::optional<ReleaseEntry> ReleaseGuard::SignedAtSize(std::u16string_view name, uint64_t size,
                                                       std::string* problem) const {
  // m_Record may still hold the record of an earlier Accept() after a later one failed, so the
  // flag decides, not the record.
  if (!m_Accepted) {
    *problem = "no signed release";
    return std::nullopt;
  }
  std::optional<ReleaseEntry> entry = m_Record.Find(name);
  if (!entry) {
    *problem = "not in the signed release";
  } else if (entry->size != size) {
    *problem = "size " + std::to_string(size) + " differs from the signed release's " +
               std::to_string(entry->size);
    // Dropping the entry lets callers test one thing: an entry that comes back has the right size.
    entry.reset();
  }
  return entry;
}

std::string ReleaseGuard::CheckFile(std::u16string_view name, uint64_t size,
                                    const Sha256Digest& package,
                                    const Sha256Digest* installed) const {
  std::string problem;
  const std::optional<ReleaseEntry> entry = SignedAtSize(name, size, &problem);
  if (!entry) return problem;
  if (package != entry->package) return "package " + std::string(kDiffers);
  // The package was compared before this, so a package that did not unpack is still held to its
  // digest.
  if (installed != nullptr && *installed != entry->installed)
    return "unpacked bytes " + std::string(kDiffers);
  return {};
}

std::string ReleaseGuard::CheckRebuiltFile(std::u16string_view name, uint64_t size,
                                           const Sha256Digest& installed) const {
  std::string problem;
  const std::optional<ReleaseEntry> entry = SignedAtSize(name, size, &problem);
  if (!entry) return problem;
  if (installed != entry->installed) return "rebuilt bytes " + std::string(kDiffers);
  return {};
}

}  // namespace patch

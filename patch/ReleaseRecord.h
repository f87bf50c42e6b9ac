// ReleaseRecord: the signed release record of one data directory (format in
// ReleaseRecordFormat.h), read and verified for the launcher and written by the publisher.
//
// Reading (Read): `bytes` is the record as downloaded, `key` the public key the caller trusts,
// `now` the current time in seconds since 1970 UTC. The checks run in this order and the first
// failing one is returned; the record is filled only with kOk, nothing of a refused record is
// kept:
//   kTooLarge       more than kMaxRecordBytes
//   kMalformed      the format line, the key line or the signature line out of form (these
//                   three are read before the signature is proved)
//   kWrongKey       the record names another signing key than `key` (another game's record)
//   kBadSignature   the signature does not verify with `key` (a changed byte)
//   kMalformed      the signed body out of form: a field out of order or out of form, a count
//                   past its cap or not matching the lines, entries out of path-key order
//   kBadName        a file name that is not a plain relative path (a line end, "..", ...)
//   kBadNextKey     the next key's endorsement does not verify with `key`
//   kExpired        `now` is at or past the record's expiry
// Everything but those three lines is parsed from signed bytes only. What the record states is
// the caller's to compare: the data directory against version.txt's line, the number against
// the highest one installed before, and each served file's SHA-256 (Sha256.h) against its
// digest: Digests().versionLine over version.txt's line without its line end, mainList and
// translateList over the unpacked list text, the *Package digests over the packages as
// served, deleteList over delfilelist.txt, and per file Find(name)->package over its package
// and ->installed over the unpacked bytes (->size their length). A caller that trusts several
// keys (a next key it has seen) picks the one NamedKey names and Reads with it.
//
// Writing (Encode): the contents with any entry order; entries are written sorted by path key.
// Nothing (nullopt) when the contents cannot be written as a record a reader accepts: a name
// that is not a plain path, two names of one path key, a number of 0, a negative expiry, a data
// directory out of form, a size or count past its cap.
//
// Find takes any spelling of a game path (letter case, "/" or "\") and compares path keys, as
// the file lists do (FileListMap.h). A read record holds its entries packed (sizes and digests
// in one array, the names in one text, a sorted array of path-key hashes to find them by), not
// one object and two texts per file: 20,000 files take about 2 MB. Entries() and Contents()
// unpack them into values for the publisher and tests. Values; a record is read-only after
// Read, so threads may share it. Pure apart from libsodium's one-time initialisation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/LauncherSignature.h"
#include "patch/Sha256.h"

namespace patch {

struct ReleaseEntry {
  std::string name;  // as the list writes it
  uint64_t size = 0;
  Sha256Digest installed{};  // SHA-256 of the installed file's bytes
  Sha256Digest package{};    // SHA-256 of its package as served
  bool operator==(const ReleaseEntry&) const = default;
};

// Digests of the release's own files; see ReleaseRecordFormat.h for the bytes each covers.
struct ReleaseDigests {
  Sha256Digest versionLine{};
  Sha256Digest mainList{};
  Sha256Digest mainListPackage{};
  Sha256Digest translateList{};
  Sha256Digest translateListPackage{};
  Sha256Digest deleteList{};
  bool operator==(const ReleaseDigests&) const = default;
};

struct ReleaseContents {
  std::string dataDir;
  uint64_t number = 0;
  int64_t expires = 0;
  ReleaseDigests digests;
  std::vector<ReleaseEntry> entries;
  std::optional<PublicKey> nextKey;  // signed into the record's endorsement by Encode
};

using Signature = std::array<uint8_t, kSignatureBytes>;

class ReleaseRecord {
 public:
  enum class Status {
    kOk,
    kTooLarge,
    kMalformed,
    kWrongKey,
    kBadSignature,
    kBadName,
    kBadNextKey,
    kExpired,
  };

  static Status Read(std::string_view bytes, const PublicKey& key, int64_t now,
                     ReleaseRecord* record);
  // Read of bytes this launcher proved with `key` before and kept where nothing else writes
  // (InstalledRelease.h), shown unchanged since: every check of Read but the signature's and
  // the file lines' (they passed Read when proved, and are parsed only when an entry is first
  // looked up; should they not parse then, the record has no entries), so a routine start
  // neither hashes nor parses the whole record again. Never for bytes from a server.
  static Status ReadProved(std::string_view bytes, const PublicKey& key, int64_t now,
                           ReleaseRecord* record);
  // The record's text signed with `key` (its public half becomes the key line).
  static std::optional<std::string> Encode(const ReleaseContents& contents, const SecretKey& key);

  // The entry of `name`'s path key in the record `bytes`, looked up without reading the other
  // entries (a game start's proof of one file against the record its session installed): the
  // same checks as Read up to the signature, then the fields and the file lines' form as far
  // as the entry; the other names, the order, the next key and the expiry are not checked
  // again. kOk with `entry` empty when no entry has that key.
  static Status FindEntry(std::string_view bytes, const PublicKey& key, std::u16string_view name,
                          std::optional<ReleaseEntry>* entry);

  // The key a record says it is signed with, from its key line, unproved: only for choosing
  // which of several trusted keys to Read it with. Nothing when there is no such line.
  static std::optional<PublicKey> NamedKey(std::string_view bytes);

  // True when `endorsement` is `signer`'s endorsement of `next`: lets a holder of a next key
  // and its endorsement prove them again later without the record.
  static bool CheckNextKeyEndorsement(const PublicKey& signer, const PublicKey& next,
                                      const Signature& endorsement);

  // A short text naming `status`, for messages ("bad signature").
  static const char* StatusText(Status status);

  const std::string& DataDir() const { return m_contents.dataDir; }
  uint64_t Number() const { return m_contents.number; }
  int64_t Expires() const { return m_contents.expires; }
  const ReleaseDigests& Digests() const { return m_contents.digests; }
  // In rising path-key order, unpacked.
  std::vector<ReleaseEntry> Entries() const;
  const PublicKey& Key() const { return m_key; }
  // The next key, present only with a valid endorsement by Key().
  const std::optional<PublicKey>& NextKey() const { return m_contents.nextKey; }
  const Signature& NextKeyEndorsement() const { return m_endorsement; }
  // Everything the record states, its entries unpacked.
  ReleaseContents Contents() const;

  // The entry of `name`'s path key, or nothing.
  std::optional<ReleaseEntry> Find(std::u16string_view name) const;

  // One entry as held: its name at `nameOffset` in m_names.
  struct PackedEntry {
    uint32_t nameOffset = 0;
    uint32_t nameLength = 0;
    uint64_t size = 0;
    Sha256Digest installed{};
    Sha256Digest package{};
  };
  struct KeyHash {
    uint64_t hash = 0;  // of the entry's path key
    uint32_t entry = 0;
  };
  // The entries as held.
  struct Packed {
    std::vector<PackedEntry> entries;  // in rising path-key order
    std::string names;
    std::vector<KeyHash> byHash;  // sorted by hash
  };

 private:
  static Status ReadBody(std::string_view bytes, const PublicKey& key, int64_t now,
                         bool verifySignature, ReleaseRecord* record);
  // A record ReadProved read keeps its file lines as text until an entry is first asked for:
  // a routine start that fetches nothing never reads them. Parsed once, whichever thread asks.
  struct Deferred;
  const Packed& Entries_() const;
  ReleaseEntry Unpack(const PackedEntry& packed) const;

  ReleaseContents m_contents;  // all but the entries
  Packed m_packed;             // unless deferred
  std::shared_ptr<Deferred> m_deferred;
  PublicKey m_key{};
  Signature m_endorsement{};
};

}  // namespace patch

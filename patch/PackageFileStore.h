// PackageFileStore: stores the file of a large package from the package's file (a kept package,
// patch/KeptPackages.h) in pieces, so the session holds a bounded buffer (about 1.3 MiB, see
// pack/PackageFileDecoder.h) whatever the file's size, instead of the package and the file
// whole. Smaller files keep the decode-ahead path (patch/PackageDecodeAhead.h).
//
// Decode() reads the package once: the stream is deciphered, decoded and its bytes' CRC-32C
// taken (with a job's digests, the SHA-256 of the package file and of the decoded bytes) in the
// same pass, while the bytes go where the file belongs: kPack appends the stream to the pack's
// split (PackCtrl::EntryStreamBegin/Write), kLoose writes the decoded bytes to `loosePath`,
// kProof only proves. Nothing is claimed: the result is a DecodedPackage the session proves as
// any other (its `package` holds the header and record only, `data` nothing), and only then
// CommitToPack() records the entry, or the caller renames the loose file. Destruction, or
// Abandon(), cuts the split back and deletes an uncommitted loose file; a kill leaves a split
// tail the next open cuts, or a file under "new_gamedata" nothing trusts.
//
// Failures: a package file that cannot be opened gives `arrived` false; a record naming another
// size than the list gives kWrongSize; a failed write into the target ends the decode and
// WriteError() keeps its errno. A set `stop` flag ends the decode at its next piece: Stopped(),
// nothing claimed, the package file left for the next start.
//
// Ownership: the pack is the session's and outlives the store. One thread (the session's).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "pack/PackCtrl.h"
#include "patch/PackageDecodeAhead.h"
#include "platform/File.h"

namespace patch {

class PackageFileStore {
 public:
  // Files of more bytes than this are stored from their package's file.
  static constexpr uint32_t kStreamedAbove = uint32_t{16} << 20;
  // Enough of a file's first bytes for InstalledFileMode.
  static constexpr size_t kStartBytes = 16;

  enum class Target { kProof, kPack, kLoose };

  // `stop` (may be null) is the session's stop flag; it outlives the store.
  PackageFileStore(pack::PackCtrl& pack, const std::atomic<bool>* stop)
      : m_pack(pack), m_stop(stop) {}
  ~PackageFileStore() { Abandon(); }
  PackageFileStore(const PackageFileStore&) = delete;
  PackageFileStore& operator=(const PackageFileStore&) = delete;

  // `packagePath` and `loosePath` are game paths; `job` gives the password, the list's CRC and
  // size, and whether to take digests (its `package` is not used).
  DecodedPackage Decode(const std::string& packagePath, const PackageJob& job, Target target,
                        const std::string& loosePath = {});
  int WriteError() const { return m_writeError; }
  bool Stopped() const { return m_stopped; }

  // kPack, once the result is proved: records the entry (PackCtrl::EntryStreamFinish).
  bool CommitToPack(uint32_t size, uint32_t crc, const char16_t* key, int64_t time);
  // kLoose: the file written, still open; its first bytes. The caller closes and renames it.
  platform::File& Loose() { return m_loose; }
  const std::string& LooseStart() const { return m_looseStart; }
  // The loose file is the caller's from here on: Abandon no longer deletes it.
  void LooseTaken() { m_loosePath.clear(); }
  void Abandon();

 private:
  pack::PackCtrl& m_pack;
  const std::atomic<bool>* m_stop;
  bool m_stopped = false;
  bool m_streaming = false;  // a pack stream begun and not finished
  uint32_t m_streamLength = 0;
  platform::File m_loose;
  std::string m_loosePath;  // set while the loose file is ours to delete
  std::string m_looseStart;
  int m_writeError = 0;
};

}  // namespace patch

// ProvedRecordTag: what lets a routine start know, without proving its signature again, that the
// release record the server offers is the one this install proved and keeps
// (InstalledRelease.h's "ReleaseRecord.rec"): the validator of the response that delivered it (a
// strong entity tag, else its Last-Modified date, sent back as a conditional request), the
// SHA-256 of its bytes, its data directory, and the kept copy's size, times and identity right
// after it was written.
//
// Kept as "ReleaseRecordTag.txt" in the working folder (the install folder), written
// atomically; text, LF only:
//   release-record-tag 1
//   data-dir <name>
//   digest <64 hex>
//   copy <size> <write ns> <change ns> <device>:<inode>
//   validator <e|d> <value>            optional: e an entity tag, d a date
// Load() gives the tag only when it reads in form and the kept copy's state is still the one
// written: a copy rewritten, replaced or touched since (its change time moves with any write)
// has no tag, and the start goes the full way. Save() records the copy's state as it is now; 0
// or errno, and nothing is written when the tag on disk already says the same.
//
// Values; the files are the session thread's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "patch/Sha256.h"

namespace patch {

class ProvedRecordTag {
 public:
  static constexpr char kTagFile[] = "ReleaseRecordTag.txt";

  std::string dataDir;
  Sha256Digest digest{};
  std::string validator;  // empty: the response had none; sendable (ResponseValidator.h)
  bool entityTag = false;

  static std::optional<ProvedRecordTag> Load();
  int Save() const;

 private:
  std::string Text(std::string_view copyState) const;
};

}  // namespace patch

// DeltaIndex: the deltas a data directory offers, one line per delta, read and written.
//
//   deltaindex.txt, in the data directory beside the lists; 8-bit text, CR LF line ends:
//
//   delta-index 1
//   <base version>\t<name>\t<base size>\t<base crc>\t<delta size>\t<delta sha256>
//
//   base version  the data directory whose bytes of the file the delta starts from: 1 to
//                 kMaxVersionName letters, digits and "-"
//   name          the list name of the file, exactly as the list writes it
//   base size     decimal bytes of the old file, at most kMaxDeltaFile
//   base crc      CRC-32C of the old file, eight hexadecimal digits
//   delta size    decimal bytes of the delta file, at most kMaxDeltaBytes
//   delta sha256  64 hexadecimal digits: the SHA-256 of the delta file
//
// The delta itself is served at DeltaRemotePath(base version, the file's package path); it
// rebuilds the file's listed bytes from the old ones (patch/DeltaCodec.h). Lines are sorted by
// name, then base version; a name has at most one line per base version.
//
// ParseDeltaIndex takes the text from the network: it is bounded (kMaxIndexBytes, a field
// grammar per column, names that stay inside the game folder, no repeated pair) and refuses
// the whole text with the line and cause of the first fault; nothing partial is kept.
// FormatDeltaIndex writes what the reader reads back. Pure value types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patch/Sha256.h"

namespace patch {

inline constexpr char16_t kDeltaIndexName[] = u"deltaindex.txt";
inline constexpr std::string_view kDeltaIndexHeader = "delta-index 1";
inline constexpr size_t kMaxIndexBytes = size_t{16} << 20;
inline constexpr size_t kMaxVersionName = 64;
inline constexpr size_t kMaxDeltaName = 259;  // the lists' longest line
inline constexpr uint64_t kMaxDeltaBytes = uint64_t{160} << 20;

struct DeltaEntry {
  std::string baseVersion;
  std::string name;
  uint64_t baseSize = 0;
  uint32_t baseCrc = 0;
  uint64_t deltaSize = 0;
  Sha256Digest deltaDigest{};
};

struct DeltaIndex {
  std::vector<DeltaEntry> entries;  // sorted by name, then base version

  // The entries of list name `name`, in base-version order; empty when none.
  std::vector<const DeltaEntry*> ForName(std::string_view name) const;
};

// Empty on success, otherwise "line N: cause"; `*index` is filled only on success.
std::string ParseDeltaIndex(std::string_view text, DeltaIndex* index);

// The text of `index`; its entries are sorted first.
std::string FormatDeltaIndex(DeltaIndex index);

// The remote path of the delta from `baseVersion` of the file whose package is at
// `packageRemote` ("data\db\_a.tbl"), below the data directory.
std::u16string DeltaRemotePath(std::u16string_view baseVersion, std::u16string_view packageRemote);

}  // namespace patch

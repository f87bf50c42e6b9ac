// PackageFileDecoder: one single-file package (PackageFormat.h) in a file, checked and decoded
// in pieces, so a package of any size takes a bounded buffer (pack/codec/PieceInflater.h, about
// 1.3 MiB) instead of its length twice over. The record's checks are PackageReader's, against
// the file's length; the stream is deciphered as it is read, decoded, and its bytes' CRC-32C
// taken in the same pass.
//
// Input: an open file positioned anywhere (reads are positioned); the decoder reads the header
// and record at construction and nothing of the file is trusted. Outputs, each optional, see
// the bytes as they go by, before the verdict: they prove nothing unless Decode reports kOk.
//   received  every byte of the file as read, before deciphering (a package's digest);
//   decoded   the decoded bytes, in order, in the pass that takes their CRC-32C;
//   data      the decoded bytes to store (a loose file's temporary);
//   stream    the deciphered stream, from its offset to storedSize (a data split's bytes).
// At most `capacity` decoded bytes reach `decoded` and `data`. A false from an output, or a
// failed read, ends the decode (failure kWrite or kRead, status kBadStream).
//
// Ownership: the file is the caller's and must outlive the decoder. Thread-safety: one thread
// at a time per decoder.
#pragma once

#include <array>
#include <cstdint>

#include "pack/PackageFormat.h"
#include "pack/PackageReader.h"
#include "pack/PkgFileInfo.h"
#include "pack/codec/PieceInflater.h"
#include "platform/File.h"

namespace pack {

class PackageFileDecoder {
 public:
  enum class Failure { kNone, kRead, kWrite };

  struct Outputs {
    DecodedBytesObserver* received = nullptr;
    DecodedBytesObserver* decoded = nullptr;
    StreamOutput* data = nullptr;
    StreamOutput* stream = nullptr;
  };

  struct Decoded {
    PackageReader::Status status = PackageReader::Status::kOk;
    Failure failure = Failure::kNone;
    uint32_t crc = 0;  // CRC-32C of the decoded bytes (kOk)
    // The stream's own length, header to trailer (kOk); below StreamLength() when bytes
    // follow the trailer, which a data split does not take.
    uint32_t streamLength = 0;
  };

  explicit PackageFileDecoder(platform::File& file);

  // The file's header and record, valid when HasRecord() (the file holds both).
  bool HasRecord() const { return m_length >= static_cast<int64_t>(package_format::kStreamOffset); }
  const uint8_t* Head() const { return m_head.data(); }
  const PkgFileInfo& Record() const { return m_record; }

  // PackageReader::RecordCheck(record, file length, expectedCrc, capacity), then the stream
  // deciphered with `password` (null: plain) and decoded through `outputs`; kWrongSize when it
  // decodes to other than the record's size, kBadStream when it does not decode.
  Decoded Decode(uint32_t expectedCrc, const char* password, uint32_t capacity,
                 const Outputs& outputs);

 private:
  platform::File& m_file;
  int64_t m_length;
  std::array<uint8_t, package_format::kStreamOffset> m_head{};
  PkgFileInfo m_record;
};

}  // namespace pack

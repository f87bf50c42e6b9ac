// The package's stream lies from kStreamOffset to the record's storedSize; bytes past it are
// the package's too (its digest covers them) but not the stream's. Reads go in kInputPiece
// pieces: each is handed to `received` as read, deciphered in place, handed to `stream`, then
// decoded.
#include "pack/PackageFileDecoder.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/PkStreamCipher.h"
#include "core/crc32c/Crc32c.h"
#include "pack/codec/StreamCodec.h"

namespace pack {
namespace {

namespace pf = package_format;

// The stream's bytes of the file, deciphered, as the decoder asks for them.
class FileStreamInput final : public StreamInput {
 public:
  FileStreamInput(platform::File& file, uint64_t end, const char* password,
                  const PackageFileDecoder::Outputs& outputs)
      : m_file(file), m_end(end), m_password(password), m_outputs(outputs) {
    // The cipher's state carries over from piece to piece, so it is started once here, and the
    // pieces must then be deciphered in file order.
    if (m_password != nullptr) m_cipher.DecipherStart(m_password);
  }

  long Read(uint8_t* dest, size_t capacity) override {
    // RecordCheck has held storedSize to at least 884, so this difference can't wrap. With
    // storedSize 1000 the input yields 116 bytes, then 0 as its end.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, m_end - m_at));
    if (want == 0) return 0;
    const int64_t got = m_file.ReadAt(dest, want, m_at);
    // Reaching the file's end before m_end counts as a failed read too. A short read does not:
    // m_at moves by what came, and the next call goes on from there.
    if (got <= 0) {
      failure = PackageFileDecoder::Failure::kRead;
      return -1;
    }
    const size_t n = static_cast<size_t>(got);
    m_at += n;
    // Deciphering overwrites dest, so `received` must see the piece before it and `stream` after
    // it.
    if (m_outputs.received != nullptr) m_outputs.received->Piece(dest, n);
    if (m_password != nullptr) m_cipher.DecipherPiece(dest, n);
    if (m_outputs.stream != nullptr && !m_outputs.stream->Write(dest, n)) {
      failure = PackageFileDecoder::Failure::kWrite;
      return -1;
    }
    return static_cast<long>(n);
  }

  // Read's -1 doesn't say what went wrong; Decode looks here to tell a failed read from a refused
  // write.
  PackageFileDecoder::Failure failure = PackageFileDecoder::Failure::kNone;

 private:
  platform::File& m_file;
  uint64_t m_at = pf::kStreamOffset;
  const uint64_t m_end;
  const char* m_password;
  const PackageFileDecoder::Outputs& m_outputs;
  core::PkStreamCipher m_cipher;
};

// The decoded bytes: their CRC-32C, then the observer and the data output.
class CrcOutput final : public StreamOutput {
 public:
  explicit CrcOutput(const PackageFileDecoder::Outputs& outputs) : m_outputs(outputs) {}

  bool Write(const uint8_t* bytes, size_t length) override {
    // Extended piece by piece from 0, which gives the same CRC as one pass over all the bytes.
    crc = core::crc32c::Extend(crc, bytes, length);
    if (m_outputs.decoded != nullptr) m_outputs.decoded->Piece(bytes, length);
    if (m_outputs.data != nullptr && !m_outputs.data->Write(bytes, length)) {
      failed = true;
      return false;
    }
    return true;
  }

  uint32_t crc = 0;
  bool failed = false;

 private:
  const PackageFileDecoder::Outputs& m_outputs;
};

// Hands the bytes past the stream to `received`, so it sees the whole file.
bool ReceiveRest(platform::File& file, uint64_t from, uint64_t end,
                 DecodedBytesObserver* received) {
  if (received == nullptr || from >= end) return true;
  // A failed allocation returns false like a failed read, and Decode reports both as kRead.
  const std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kInputPiece]);
  if (!piece) return false;
  for (uint64_t at = from; at < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kInputPiece, end - at));
    const int64_t got = file.ReadAt(piece.get(), want, at);
    if (got <= 0) return false;
    received->Piece(piece.get(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

PackageFileDecoder::PackageFileDecoder(platform::File& file) : m_file(file), m_length(file.Size()) {
  if (!HasRecord()) return;
  // A partly read head is never parsed: with the length set to 0, HasRecord turns false and Decode
  // stops at kTooShort.
  if (m_file.ReadAt(m_head.data(), m_head.size(), 0) != static_cast<int64_t>(m_head.size())) {
    m_length = 0;
    return;
  }
  RecordDecode(m_head.data() + pf::kRecordOffset, &m_record);
}

PackageFileDecoder::Decoded PackageFileDecoder::Decode(uint32_t expectedCrc, const char* password,
                                                       uint32_t capacity, const Outputs& outputs) {
  using Status = PackageReader::Status;
  Decoded result;
  const uint64_t length = m_length > 0 ? static_cast<uint64_t>(m_length) : 0;
  result.status = PackageReader::RecordCheck(m_record, length, expectedCrc, capacity);
  if (result.status != Status::kOk) return result;
  // The head was read at construction and the input starts behind it, so it is handed over here to
  // keep `received` in file order. A package refused by RecordCheck shows it nothing.
  if (outputs.received != nullptr) outputs.received->Piece(m_head.data(), m_head.size());
  FileStreamInput input(m_file, m_record.storedSize, password, outputs);
  CrcOutput decoded(outputs);
  const PieceInflateResult inflated = StreamDecompressPieces(input, decoded, capacity);
  if (input.failure != Failure::kNone) {
    result.failure = input.failure;
  } else if (decoded.failed) {
    result.failure = Failure::kWrite;
  }
  // Sizes are judged only when no read or write failed, since an interrupted decode says nothing
  // about them. With record size 100 and capacity 4096, a stream of 120 bytes ends well but
  // differs from 100, and one that outgrows 4096 stops as too small a buffer; both are kWrongSize.
  if (result.failure == Failure::kNone &&
      (inflated.code == kStreamBufferTooSmall ||
       (inflated.code == kStreamOk && inflated.produced != m_record.size))) {
    result.status = Status::kWrongSize;
    return result;
  }
  if (inflated.code != kStreamOk) {
    result.status = Status::kBadStream;
    return result;
  }
  // The input stopped at storedSize, so the rest is read from there; if that fails, the whole
  // decode fails, as `received` would have seen only part of the file.
  if (!ReceiveRest(m_file, m_record.storedSize, length, outputs.received)) {
    result.status = Status::kBadStream;
    result.failure = Failure::kRead;
    return result;
  }
  // RecordCheck compared only the record's own CRC field with expectedCrc; the value computed from
  // the decoded bytes is returned for the caller to compare.
  result.crc = decoded.crc;
  result.streamLength = static_cast<uint32_t>(inflated.streamLength);
  return result;
}

}  // namespace pack

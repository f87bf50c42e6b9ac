// Hand-built streams for the codec tests: deflate data written bit by bit, as RFC 1951 lays it
// out, independently of the codec's own encoder, inside the stored stream's two-byte header and
// Adler-32 trailer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// What StreamDecompress made of `stream` with a destination of `capacity` bytes: its result
// code and the bytes it wrote.
struct Decoded {
  int rc;
  Bytes out;
};
Decoded Decompress(const Bytes& stream, size_t capacity);

class StreamBuilder {
 public:
  // Fields are packed least significant bit first.
  StreamBuilder& Bits(uint32_t value, unsigned count);
  // Huffman codewords go most significant bit first.
  StreamBuilder& Code(uint32_t codeword, unsigned length);
  StreamBuilder& AlignToByte();
  StreamBuilder& Raw(std::span<const uint8_t> bytes);

  // A stored block holding `bytes` (at most 65535).
  StreamBuilder& StoredBlock(std::span<const uint8_t> bytes, bool final);
  // A symbol of the fixed literal/length code, and a fixed distance code.
  StreamBuilder& FixedLitlen(unsigned symbol);
  StreamBuilder& FixedDistance(unsigned code);

  // The deflate data so far, padded to a byte.
  Bytes Deflate() const;
  // Header (CMF, FLG), deflate data and the Adler-32 of `content`.
  Bytes Stream(std::span<const uint8_t> content, uint8_t cmf = 0x88, uint8_t flg = 0x1C) const;

 private:
  Bytes bytes_;
  unsigned bitCount_ = 0;  // bits used in the last byte, 0-7
};

// Canonical codewords for code lengths (RFC 1951, 3.2.2); 0 for unused symbols.
std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths);

uint32_t ReferenceAdler32(std::span<const uint8_t> data);

// "88 1c 03" -> bytes.
Bytes Hex(std::string_view hex);

}  // namespace codec_test

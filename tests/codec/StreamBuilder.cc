/*
 * Writes deflate data by hand into a growing byte vector and wraps it as a complete stream, with
 * helpers for Huffman codes, checksums, hex text and decompression. Every bit field and codeword
 * passes through Bits, which shares the position in the last byte with AlignToByte; whole bytes
 * are appended by Raw after alignment. Stream works on a copy, so a builder can be extended
 * afterwards.
 */
#include "tests/codec/StreamBuilder.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "pack/codec/StreamCodec.h"

namespace codec_test {

StreamBuilder& StreamBuilder::Bits(uint32_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // A count of zero means no byte is partly filled. Bits(1, 1) then Bits(1, 2) set bits 0 and 1,
    // giving 0x03.
    if (bitCount_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << bitCount_);
    bitCount_ = (bitCount_ + 1) % 8;
  }
  return *this;
}

StreamBuilder& StreamBuilder::Code(uint32_t codeword, unsigned length) {
  for (unsigned i = length; i-- > 0;) Bits((codeword >> i) & 1, 1);
  return *this;
}

StreamBuilder& StreamBuilder::AlignToByte() {
  // The unused high bits are already zero, since Bits starts each byte at zero. Aligning twice
  // adds nothing.
  bitCount_ = 0;
  return *this;
}

StreamBuilder& StreamBuilder::Raw(std::span<const uint8_t> bytes) {
  AlignToByte();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

StreamBuilder& StreamBuilder::StoredBlock(std::span<const uint8_t> bytes, bool final) {
  Bits(final ? 1 : 0, 1).Bits(0, 2).AlignToByte();
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  // Five bytes give 05 00 fa ff. A size above 65535 would lose its high bits here while Raw still
  // appended everything.
  Bits(n, 16).Bits(~n & 0xFFFF, 16);
  return Raw(bytes);
}

StreamBuilder& StreamBuilder::FixedLitlen(unsigned symbol) {
  // Symbol 97 becomes 0x91 in 8 bits; 144 becomes 0x190 in 9 bits.
  if (symbol < 144) return Code(0x30 + symbol, 8);
  if (symbol < 256) return Code(0x190 + symbol - 144, 9);
  if (symbol < 280) return Code(symbol - 256, 7);
  return Code(0xC0 + symbol - 280, 8);
}

StreamBuilder& StreamBuilder::FixedDistance(unsigned code) {
  return Code(code, 5);
}

Bytes StreamBuilder::Deflate() const {
  return bytes_;
}

Bytes StreamBuilder::Stream(std::span<const uint8_t> content, uint8_t cmf, uint8_t flg) const {
  Bytes out(2 + bytes_.size());
  out[0] = cmf;
  out[1] = flg;
  std::copy(bytes_.begin(), bytes_.end(), out.begin() + 2);
  // The checksum covers the caller's content, not what the deflate bits decode to, so the two must
  // be kept in step.
  const uint32_t adler = ReferenceAdler32(content);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths) {
  unsigned count[16] = {};
  for (uint8_t len : lengths) ++count[len];
  // Unused symbols must not shift the first codeword. Lengths {1, 3, 3, 2} start at 0, 2 and 6 for
  // lengths 1, 2 and 3, giving codes 0, 6, 7, 2.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

uint32_t ReferenceAdler32(std::span<const uint8_t> data) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

Bytes Hex(std::string_view hex) {
  Bytes out;
  std::string digits;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  // Pairs form after separators are dropped; a lone last digit is ignored.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Decoded Decompress(const Bytes& stream, size_t capacity) {
  Bytes out(capacity);
  size_t len = capacity;
  const int rc = pack::StreamDecompress(out.data(), &len, stream.data(), stream.size());
  out.resize(len);
  return {rc, out};
}

}  // namespace codec_test

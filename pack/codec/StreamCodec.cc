// The stored stream, byte by byte:
//
//   CMF    low four bits the method, 8 (deflate); high four bits CINFO, the window size as
//          2^(CINFO + 8). Written 8 (64 KiB); 0 to 8 are read.
//   FLG    bits 0-4 FCHECK, making CMF * 256 + FLG a multiple of 31; bit 5 FDICT (a preset
//          dictionary, never written and refused on reading); bits 6-7 FLEVEL, the compression
//          level class (0 fastest ... 3 smallest), informative only.
//   ...    deflate data (RFC 1951) whose distance codes 30 and 31 carry 14 extra bits each and
//          reach 32769-65536 bytes back, in fixed and dynamic blocks alike.
//   ADLER  Adler-32 of the uncompressed bytes, most significant byte first.
//
// Anything after the trailer is ignored.
#include "pack/codec/StreamCodec.h"

#include "pack/codec/Adler32.h"
#include "pack/codec/Deflater.h"
#include "pack/codec/Inflater.h"
#include "pack/codec/StreamFormat.h"

namespace pack {
namespace {

using namespace codec;

constexpr int kMinLevel = 0;
constexpr int kMaxLevel = 9;

uint8_t FlevelOf(int level) {
  if (level < 2) return 0;
  if (level < 6) return 1;
  if (level == 6) return 2;
  return 3;
}

bool BuffersValid(const uint8_t* dest, const size_t* destLen, const uint8_t* src, size_t srcLen) {
  return destLen != nullptr && (dest != nullptr || *destLen == 0) &&
         (src != nullptr || srcLen == 0);
}

}  // namespace

int StreamCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, int level) {
  if (!BuffersValid(dest, destLen, src, srcLen)) return kStreamBadArgument;
  if (level < kMinLevel || level > kMaxLevel) return kStreamBadArgument;
  const size_t capacity = *destLen;
  *destLen = 0;
  if (capacity < kHeaderSize + kTrailerSize) return kStreamBufferTooSmall;

  const unsigned cmf = (kCinfoWritten << kCinfoShift) | kMethodDeflate;
  unsigned flg = static_cast<unsigned>(FlevelOf(level)) << kFlevelShift;
  flg += (kHeaderCheckModulus - (cmf * 256 + flg) % kHeaderCheckModulus) % kHeaderCheckModulus;
  dest[0] = static_cast<uint8_t>(cmf);
  dest[1] = static_cast<uint8_t>(flg);

  const DeflateResult deflated =
      Deflate(src, srcLen, dest + kHeaderSize, capacity - kHeaderSize - kTrailerSize, level);
  if (deflated.status == DeflateStatus::kNoMemory) return kStreamNoMemory;
  if (deflated.status == DeflateStatus::kOutputFull) return kStreamBufferTooSmall;

  const uint32_t adler = Adler32(kAdler32Initial, src, srcLen);
  uint8_t* trailer = dest + kHeaderSize + deflated.size;
  for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(adler >> (24 - 8 * i));
  *destLen = kHeaderSize + deflated.size + kTrailerSize;
  return kStreamOk;
}

int StreamDecompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen,
                     size_t* streamLen) {
  if (streamLen != nullptr) *streamLen = 0;
  if (!BuffersValid(dest, destLen, src, srcLen)) return kStreamBadArgument;
  const size_t capacity = *destLen;
  *destLen = 0;
  if (!StreamHeaderAccepted(src, srcLen)) return kStreamCorrupt;

  const InflateResult inflated = Inflate(src + kHeaderSize, srcLen - kHeaderSize, dest, capacity);
  *destLen = inflated.outputSize;
  if (inflated.status == InflateStatus::kOutputFull) return kStreamBufferTooSmall;
  if (inflated.status != InflateStatus::kOk) return kStreamCorrupt;

  const size_t trailerAt = kHeaderSize + inflated.inputUsed;
  if (srcLen - trailerAt < kTrailerSize) return kStreamCorrupt;
  const uint8_t* t = src + trailerAt;
  const uint32_t stored =
      (uint32_t{t[0]} << 24) | (uint32_t{t[1]} << 16) | (uint32_t{t[2]} << 8) | t[3];
  if (stored != Adler32(kAdler32Initial, dest, inflated.outputSize)) return kStreamCorrupt;
  if (streamLen != nullptr) *streamLen = trailerAt + kTrailerSize;
  return kStreamOk;
}

bool StreamHeaderAccepted(const uint8_t* src, size_t srcLen) {
  if (src == nullptr || srcLen < kHeaderSize) return false;
  const unsigned cmf = src[0];
  const unsigned flg = src[1];
  return (cmf & 0x0F) == kMethodDeflate && (cmf >> kCinfoShift) <= kCinfoMaxRead &&
         (cmf * 256 + flg) % kHeaderCheckModulus == 0 && (flg & kFlagPresetDictionary) == 0;
}

size_t StreamCompressBound(size_t srcLen) {
  return kHeaderSize + DeflateBound(srcLen) + kTrailerSize;
}

}  // namespace pack

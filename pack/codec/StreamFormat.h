// Constants of the stored stream format: a two-byte header, deflate data with a 64 KiB window
// and 32 distance codes, and an Adler-32 trailer. StreamCodec.cc describes the format in prose;
// Inflater.cc and Deflater.cc read and write the deflate data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::codec {

// Header: CMF then FLG, CMF * 256 + FLG a multiple of 31.
inline constexpr size_t kHeaderSize = 2;
inline constexpr size_t kTrailerSize = 4;      // Adler-32, most significant byte first
inline constexpr unsigned kMethodDeflate = 8;  // low four bits of CMF
inline constexpr unsigned kCinfoShift = 4;     // CINFO: window is 2^(CINFO + 8) bytes
inline constexpr unsigned kCinfoWritten = 8;   // 64 KiB
inline constexpr unsigned kCinfoMaxRead = 8;
inline constexpr unsigned kFlagPresetDictionary = 0x20;  // FDICT, never supported
inline constexpr unsigned kFlevelShift = 6;
inline constexpr unsigned kHeaderCheckModulus = 31;

// Deflate block types (two bits after the final-block bit); type 3 is invalid.
inline constexpr unsigned kBlockStored = 0;
inline constexpr unsigned kBlockFixed = 1;
inline constexpr unsigned kBlockDynamic = 2;
inline constexpr size_t kMaxStoredLength = 65535;

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 258;
inline constexpr unsigned kWindowSize = 65536;  // also the largest distance

// Literal/length alphabet: 0-255 literals, 256 end of block, 257-285 lengths; 286 and 287 have
// fixed-block codes but never occur in valid data.
inline constexpr unsigned kNumLitlenSymbols = 288;
inline constexpr unsigned kNumUsableLitlenSymbols = 286;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kFirstLengthSymbol = 257;
inline constexpr unsigned kNumLengthSymbols = 29;
inline constexpr unsigned kNumDistanceSymbols = 32;  // 30 and 31 reach past 32 KiB
inline constexpr unsigned kNumPrecodeSymbols = 19;

inline constexpr unsigned kMaxCodeLength = 15;
inline constexpr unsigned kMaxPrecodeLength = 7;

// Dynamic block header field widths and offsets.
inline constexpr unsigned kHlitBits = 5;
inline constexpr unsigned kHdistBits = 5;
inline constexpr unsigned kHclenBits = 4;
inline constexpr unsigned kPrecodeLengthBits = 3;
inline constexpr unsigned kMinLitlenCodes = 257;
inline constexpr unsigned kMinDistanceCodes = 1;
inline constexpr unsigned kMinPrecodeCodes = 4;

// Precode symbols 16-18: repeat the previous length, or runs of zero lengths.
inline constexpr unsigned kPrecodeRepeat = 16;     // 3-6 times, 2 extra bits
inline constexpr unsigned kPrecodeZeros = 17;      // 3-10 times, 3 extra bits
inline constexpr unsigned kPrecodeLongZeros = 18;  // 11-138 times, 7 extra bits

// Order in which the dynamic header lists the precode lengths.
inline constexpr uint8_t kPrecodeOrder[kNumPrecodeSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

inline constexpr uint16_t kLengthBase[kNumLengthSymbols] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t kLengthExtraBits[kNumLengthSymbols] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

inline constexpr uint32_t kDistanceBase[kNumDistanceSymbols] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
inline constexpr uint8_t kDistanceExtraBits[kNumDistanceSymbols] = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Code lengths of fixed blocks.
constexpr uint8_t FixedLitlenLength(unsigned symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
inline constexpr uint8_t kFixedDistanceLength = 5;

}  // namespace pack::codec

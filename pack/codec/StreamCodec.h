// Whole-buffer codec of the stored stream format: a zlib-style stream whose deflate data uses a
// 64 KiB window (every pack data file entry and every downloaded package is one such stream).
//
// StreamCompress(dest, destLen, src, srcLen, level): compresses the srcLen bytes at src into one
// stream. *destLen is the capacity of dest on entry and the stream's length on success. Level 1
// is fast, 9 is the smallest output, 2-8 lie between and 0 stores the bytes uncompressed.
// StreamDecompress(dest, destLen, src, srcLen, streamLen): decodes one stream (bytes after its
// trailer are ignored). *destLen is the capacity of dest on entry and the number of bytes written
// on return, also after a failure (those bytes stay in dest). streamLen, when not null, receives
// the stream's own length, header to trailer, on success (0 otherwise).
// StreamHeaderAccepted(src, srcLen): true when src starts with a stream header the decoder
// takes: method deflate, a window of at most 64 KiB, a valid header check and no preset
// dictionary. The one check of it, for the decoder and for callers that look at a stream whole.
//
// Result codes:
//    0  success
//   -2  bad argument: level outside 0-9, or a null pointer where data is needed
//   -3  the stream is corrupt, asks for a preset dictionary, or ends before its trailer
//   -4  work memory could not be obtained
//   -5  dest is too small (after a failed StreamCompress it holds no usable stream)
//
// Both calls are reentrant and thread-safe; the caller owns every buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack {

inline constexpr int kStreamOk = 0;
inline constexpr int kStreamBadArgument = -2;
inline constexpr int kStreamCorrupt = -3;
inline constexpr int kStreamNoMemory = -4;
inline constexpr int kStreamBufferTooSmall = -5;

int StreamCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, int level);

int StreamDecompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen,
                     size_t* streamLen = nullptr);

bool StreamHeaderAccepted(const uint8_t* src, size_t srcLen);

// A destination capacity that always holds the stream StreamCompress makes from srcLen bytes.
size_t StreamCompressBound(size_t srcLen);

}  // namespace pack

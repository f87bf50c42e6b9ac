// Decodes one stored stream (StreamCodec.h's format) in pieces: the stream is pulled from a
// StreamInput and the decoded bytes pushed to a StreamOutput, through two bounded buffers
// (kInputPiece bytes of input, the 64 KiB window plus kOutputPiece bytes of output), so a stream
// of any length decodes in about 1.3 MiB. StreamDecompress's checks hold: the same header,
// deflate data and Adler-32 trailer are proved. The input is read ahead in pieces, past the
// trailer when it goes on; bytes after the trailer are ignored.
//
// Input: `input` gives the stream's bytes in order; its Read returns the count read (0 at its
// end, negative on a failure). Output: `output` receives the decoded bytes in order, in pieces
// of at most kOutputPiece bytes, before the trailer is checked: until the result says kStreamOk
// they prove nothing. More than `limit` decoded bytes end the decode with
// kStreamBufferTooSmall, and the output never receives more than `limit` bytes.
//
// Result codes: StreamCodec.h's kStreamOk, kStreamCorrupt (also for a stream that ends early),
// kStreamNoMemory, kStreamBufferTooSmall, and kStreamReadFailed / kStreamWriteFailed when the
// input or the output failed. `produced` counts the bytes the output took; `streamLength`, on
// success, the stream's own length, header to trailer.
//
// Reentrant; the buffers are the call's own and freed on return.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack {

inline constexpr int kStreamReadFailed = -6;
inline constexpr int kStreamWriteFailed = -7;

class StreamInput {
 public:
  virtual long Read(uint8_t* dest, size_t capacity) = 0;

 protected:
  ~StreamInput() = default;
};

class StreamOutput {
 public:
  // False ends the decode with kStreamWriteFailed.
  virtual bool Write(const uint8_t* bytes, size_t length) = 0;

 protected:
  ~StreamOutput() = default;
};

struct PieceInflateResult {
  int code = 0;
  uint64_t produced = 0;
  uint64_t streamLength = 0;
};

inline constexpr size_t kInputPiece = size_t{256} << 10;
inline constexpr size_t kOutputPiece = size_t{1} << 20;

PieceInflateResult StreamDecompressPieces(StreamInput& input, StreamOutput& output, uint64_t limit);

}  // namespace pack

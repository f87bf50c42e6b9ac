// The codecs the benchmark compares, behind one whole-buffer interface: our stored stream codec
// (whole, and decoding in pieces through its bounded buffers) and the zlib-format streams of
// zlib and libdeflate (each at its usual window). Every
// call returns false on failure; sizes are in and out as in the codecs' own interfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

class Codec {
 public:
  virtual ~Codec() = default;
  virtual std::string Name() const = 0;
  virtual bool Compress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen,
                        int level) = 0;
  virtual bool Decompress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen) = 0;
  // Capacity that always holds the compressed form of srcLen bytes.
  virtual size_t Bound(size_t srcLen) const = 0;
};

std::unique_ptr<Codec> MakeOurCodec();
std::unique_ptr<Codec> MakeOurPieceCodec();
std::unique_ptr<Codec> MakeZlibCodec();
std::unique_ptr<Codec> MakeLibdeflateCodec();

}  // namespace bench

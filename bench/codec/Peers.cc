/*
 * Puts the stream codec, zlib and libdeflate behind the same calls, so a benchmark can run them on
 * identical buffers. In each adapter *destLen holds the capacity of dest on entry and the length
 * produced after a call that succeeds, and the library's own result code is reduced to a bool.
 * Callers get the adapters from the Make functions at the end, which hand over ownership. Only the
 * libdeflate adapter keeps state between calls; the others work from their arguments alone.
 */
#include "bench/codec/Peers.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pack/codec/PieceInflater.h"
#include "pack/codec/StreamCodec.h"

namespace bench {
namespace {

class OurCodec : public Codec {
 public:
  std::string Name() const override { return "ours"; }
  bool Compress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen,
                int level) override {
    return pack::StreamCompress(dest, destLen, src, srcLen, level) == pack::kStreamOk;
  }
  bool Decompress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen) override {
    return pack::StreamDecompress(dest, destLen, src, srcLen) == pack::kStreamOk;
  }
  size_t Bound(size_t srcLen) const override { return pack::StreamCompressBound(srcLen); }
};

// Our codec decoding through its bounded buffers, the input read and the output written in
// pieces as a package file's are; compression is the whole-buffer one.
class OurPieceCodec : public OurCodec {
 public:
  std::string Name() const override { return "ours-pieces"; }
  bool Decompress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen) override {
    // Hands out the source in runs of at most capacity bytes. With 10 bytes left and a capacity of
    // 4 the reads return 4, 4, 2 and then 0, since at has reached end.
    struct In final : pack::StreamInput {
      const uint8_t* at;
      const uint8_t* end;
      long Read(uint8_t* to, size_t capacity) override {
        const size_t n = std::min(capacity, static_cast<size_t>(end - at));
        std::memcpy(to, at, n);
        at += n;
        return static_cast<long>(n);
      }
    } in;
    in.at = src;
    in.end = src + srcLen;
    struct Out final : pack::StreamOutput {
      uint8_t* at;
      bool Write(const uint8_t* bytes, size_t length) override {
        std::memcpy(at, bytes, length);
        at += length;
        return true;
      }
    } out;
    out.at = dest;
    // *destLen still holds the caller's capacity here and is overwritten with the produced length
    // only after the call, on failure too.
    const pack::PieceInflateResult r = pack::StreamDecompressPieces(in, out, *destLen);
    *destLen = r.produced;
    return r.code == pack::kStreamOk;
  }
};

class ZlibCodec : public Codec {
 public:
  std::string Name() const override { return "zlib"; }
  bool Compress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen,
                int level) override {
    // zlib takes a uLongf pointer, which need not be the same type as size_t, so the length goes
    // through a local in both directions.
    uLongf len = *destLen;
    const int rc = compress2(dest, &len, src, srcLen, level);
    *destLen = len;
    return rc == Z_OK;
  }
  bool Decompress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen) override {
    uLongf len = *destLen;
    const int rc = uncompress(dest, &len, src, srcLen);
    *destLen = len;
    return rc == Z_OK;
  }
  size_t Bound(size_t srcLen) const override { return compressBound(srcLen); }
};

// Compressors are kept per level and the decompressor for the whole run, as a program using
// libdeflate would.
class LibdeflateCodec : public Codec {
 public:
  ~LibdeflateCodec() override {
    for (auto* c : compressors_) {
      if (c != nullptr) libdeflate_free_compressor(c);
    }
    if (decompressor_ != nullptr) libdeflate_free_decompressor(decompressor_);
  }
  std::string Name() const override { return "libdeflate"; }
  bool Compress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen,
                int level) override {
    // The reference makes the allocation below land in the slot, so later calls at this level
    // reuse it. The level indexes the array unchecked and must be 0 to 12, libdeflate's own range;
    // zlib's -1 for the default level does not fit here.
    auto*& c = compressors_[level];
    if (c == nullptr) c = libdeflate_alloc_compressor(level);
    if (c == nullptr) return false;
    // libdeflate returns 0 when the result does not fit in dest, so 0 is the failure value and not
    // a length.
    const size_t n = libdeflate_zlib_compress(c, src, srcLen, dest, *destLen);
    *destLen = n;
    return n != 0;
  }
  bool Decompress(const uint8_t* src, size_t srcLen, uint8_t* dest, size_t* destLen) override {
    if (decompressor_ == nullptr) decompressor_ = libdeflate_alloc_decompressor();
    if (decompressor_ == nullptr) return false;
    size_t actual = 0;
    // Passing &actual lets the output be shorter than the capacity. With a null pointer there,
    // libdeflate would demand that dest be filled exactly and report short output otherwise.
    const auto rc = libdeflate_zlib_decompress(decompressor_, src, srcLen, dest, *destLen, &actual);
    *destLen = actual;
    return rc == LIBDEFLATE_SUCCESS;
  }
  size_t Bound(size_t srcLen) const override {
    // A null compressor asks for a bound that holds at every level, so none has to be allocated
    // first.
    return libdeflate_zlib_compress_bound(nullptr, srcLen);
  }

 private:
  libdeflate_compressor* compressors_[13] = {};
  libdeflate_decompressor* decompressor_ = nullptr;
};

}  // namespace

std::unique_ptr<Codec> MakeOurCodec() {
  return std::make_unique<OurCodec>();
}
std::unique_ptr<Codec> MakeOurPieceCodec() {
  return std::make_unique<OurPieceCodec>();
}
std::unique_ptr<Codec> MakeZlibCodec() {
  return std::make_unique<ZlibCodec>();
}
std::unique_ptr<Codec> MakeLibdeflateCodec() {
  return std::make_unique<LibdeflateCodec>();
}

}  // namespace bench

// Bit output of the deflate encoder: a 64-bit buffer flushed a machine word at a time.
//
// Put() appends up to 56 bits least significant first; the caller calls Flush() before the
// buffer could hold more than 63 bits (after Flush at most 7 remain). Flush() writes whole bytes
// with one unaligned store when at least 8 bytes of room are left, byte by byte otherwise. It
// never writes past the capacity: when the output does not fit, Overflowed() turns true and
// the rest is dropped. A plain value: hot loops copy it into a local so that the byte stores
// cannot alias its fields, and copy it back.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pack::codec {

class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity) : begin_(out), next_(out), end_(out + capacity) {}

  void Put(uint64_t bits, unsigned n) {
    buffer_ |= bits << count_;
    count_ += n;
  }

  void Flush() {
    if (end_ - next_ >= 8) {
      uint64_t v = buffer_;
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      std::memcpy(next_, &v, 8);
      const unsigned bytes = count_ >> 3;
      next_ += bytes;
      buffer_ = bytes != 0 ? buffer_ >> (bytes * 8) : buffer_;
      count_ &= 7;
      return;
    }
    while (count_ >= 8) {
      if (next_ == end_) {
        overflowed_ = true;
        buffer_ = 0;
        count_ = 0;
        return;
      }
      *next_++ = static_cast<uint8_t>(buffer_);
      buffer_ >>= 8;
      count_ -= 8;
    }
  }

  // Pads with zero bits to the next byte boundary and writes everything out.
  void AlignToByte() {
    count_ = (count_ + 7) & ~7u;
    Flush();
  }

  // Raw bytes after AlignToByte().
  void PutBytes(const uint8_t* data, size_t size) {
    if (static_cast<size_t>(end_ - next_) < size) {
      overflowed_ = true;
      return;
    }
    if (size != 0) std::memcpy(next_, data, size);
    next_ += size;
  }

  // Bits written or pending, for block cost decisions.
  unsigned PendingBits() const { return count_; }
  size_t BytesWritten() const { return static_cast<size_t>(next_ - begin_); }
  bool Overflowed() const { return overflowed_; }

 private:
  uint8_t* begin_;
  uint8_t* next_;
  uint8_t* end_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
  bool overflowed_ = false;
};

}  // namespace pack::codec

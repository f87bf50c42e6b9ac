// The traditional PKWARE (ZIP) stream cipher, without the 12-byte encryption header: it
// protects the server record and the pack key block, and some downloaded packages.
//
// Three 32-bit keys start from fixed values and are stirred with each password byte, then
// with each plain byte; every byte is combined with a keystream byte taken from the third key.
// Each Process() call starts again from the password, so calls never share key state.
//
// Process() either works in place on the caller's bytes (modes 0 and 1) or on the object's
// own copy (modes 2 and 3), which the object owns and frees. Not thread-safe; one thread at a
// time per instance. Copying is disabled because of the owned copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace core {

class PkStreamCipher {
 public:
  enum Mode : int {
    kEncipherInPlace = 0,  // `data` is enciphered where it is
    kDecipherInPlace = 1,  // `data` is deciphered where it is
    kEncipherCopy = 2,     // `data` is copied into the object's buffer, the copy enciphered
    kDecipherCopy = 3,     // the object's buffer is deciphered; `data` is not used
  };

  PkStreamCipher();
  PkStreamCipher(const PkStreamCipher&) = delete;
  PkStreamCipher& operator=(const PkStreamCipher&) = delete;

  // Runs `mode` on `length` bytes with the key set from `password` (8-bit text up to its NUL;
  // null reads as empty). In modes 0 to 2 a null `data` or a `length` below 1 does nothing;
  // mode 3 ignores both; other modes do nothing. When memory for a copy runs out, the object is
  // left without one. Returns the object's buffer (null when it has none): the copy is followed by
  // one NUL byte.
  uint8_t* Process(const char* password, uint8_t* data, int32_t length, int mode);

  // Deciphering in pieces: DecipherStart once with the password, then DecipherPiece over the
  // stream's bytes in order, in place; the pieces come out as one kDecipherInPlace call over
  // all of them would give them. Process() does not disturb it.
  void DecipherStart(const char* password);
  void DecipherPiece(uint8_t* data, size_t length);

  const uint8_t* Buffer() const { return m_buffer.get(); }
  int32_t Length() const { return m_length; }

 private:
  struct Keys {
    uint32_t k0;
    uint32_t k1;
    uint32_t k2;
  };

  Keys StartKeys(const char* password) const;
  void Update(Keys& keys, uint8_t plain) const;
  void Encipher(const char* password, uint8_t* data, int32_t length) const;
  void Decipher(const char* password, uint8_t* data, int32_t length) const;

  Keys m_pieceKeys{};  // where DecipherPiece goes on
  std::unique_ptr<uint8_t[]> m_buffer;
  int32_t m_length = 0;
  // The reflected CRC-32 table of zlib and ZIP (polynomial 0xEDB88320) the key update uses.
  std::array<uint32_t, 256> m_crcTable;
};

}  // namespace core

#include "core/PkStreamCipher.h"

#include <cstring>
#include <new>

namespace core {
namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320;
constexpr uint32_t kKey0 = 0x12345678;
constexpr uint32_t kKey1 = 0x23456789;
constexpr uint32_t kKey2 = 0x34567890;
constexpr uint32_t kMultiplier = 134775813;

uint8_t KeystreamByte(uint32_t k2) {
  // For k2 = 0x34567890, t is 0x7892 and the byte is 0xAB.
  const uint32_t t = (k2 & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

}  // namespace

PkStreamCipher::PkStreamCipher() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    // Entry 128 shifts down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kCrcPolynomial : 0);
    m_crcTable[i] = crc;
  }
}

PkStreamCipher::Keys PkStreamCipher::StartKeys(const char* password) const {
  Keys keys{kKey0, kKey1, kKey2};
  for (const char* p = password; p && *p; ++p) Update(keys, static_cast<uint8_t>(*p));
  return keys;
}

void PkStreamCipher::Update(Keys& keys, uint8_t plain) const {
  keys.k0 = m_crcTable[(keys.k0 ^ plain) & 0xFF] ^ (keys.k0 >> 8);
  keys.k1 = (keys.k1 + (keys.k0 & 0xFF)) * kMultiplier + 1;
  keys.k2 = m_crcTable[(keys.k2 ^ (keys.k1 >> 24)) & 0xFF] ^ (keys.k2 >> 8);
}

void PkStreamCipher::Encipher(const char* password, uint8_t* data, int32_t length) const {
  Keys keys = StartKeys(password);
  for (int32_t i = 0; i < length; ++i) {
    // Saved before the overwrite, because the keys advance on the plain byte, not the enciphered
    // one.
    const uint8_t plain = data[i];
    data[i] = plain ^ KeystreamByte(keys.k2);
    Update(keys, plain);
  }
}

void PkStreamCipher::Decipher(const char* password, uint8_t* data, int32_t length) const {
  Keys keys = StartKeys(password);
  for (int32_t i = 0; i < length; ++i) {
    data[i] ^= KeystreamByte(keys.k2);
    Update(keys, data[i]);
  }
}

void PkStreamCipher::DecipherStart(const char* password) {
  m_pieceKeys = StartKeys(password);
}

void PkStreamCipher::DecipherPiece(uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    data[i] ^= KeystreamByte(m_pieceKeys.k2);
    Update(m_pieceKeys, data[i]);
  }
}

uint8_t* PkStreamCipher::Process(const char* password, uint8_t* data, int32_t length, int mode) {
  switch (mode) {
    case kEncipherInPlace:
      if (data && length > 0) Encipher(password, data, length);
      break;
    case kDecipherInPlace:
      if (data && length > 0) Decipher(password, data, length);
      break;
    case kEncipherCopy:
      if (!data || length <= 0) break;
      if (!m_buffer || m_length != length) {
        m_buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
        m_length = m_buffer ? length : 0;
        if (!m_buffer) break;
      }
      std::memmove(m_buffer.get(), data, static_cast<size_t>(length));
      // This NUL lies outside the enciphered length, so it survives both directions.
      m_buffer[length] = 0;
      Encipher(password, m_buffer.get(), length);
      break;
    case kDecipherCopy:
      if (m_buffer) Decipher(password, m_buffer.get(), m_length);
      break;
    default:
      break;
  }
  // The in-place modes also return the owned copy, not `data`, so null is no sign that they
  // failed.
  return m_buffer.get();
}

}  // namespace core

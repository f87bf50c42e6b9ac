#include "patch/Sha256.h"

// libcrypto's SHA256_* functions on the object's own state: the EVP interface allocates a
// context (and the algorithm's state) for every digest, per package on the decode workers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cassert>
#include <new>

namespace patch {
namespace {

SHA256_CTX* State(unsigned char* bytes) {
  return std::launder(reinterpret_cast<SHA256_CTX*>(bytes));
}

}  // namespace

Sha256::Sha256() {
  static_assert(sizeof(SHA256_CTX) <= kStateBytes && alignof(SHA256_CTX) <= 8);
  SHA256_Init(new (m_state) SHA256_CTX);
}

void Sha256::Update(std::span<const uint8_t> bytes) {
  assert(!m_finished);
  if (!bytes.empty()) SHA256_Update(State(m_state), bytes.data(), bytes.size());
}

void Sha256::Update(std::string_view bytes) {
  Update(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::Finish() {
  assert(!m_finished);
  m_finished = true;
  Sha256Digest digest{};
  SHA256_Final(digest.data(), State(m_state));
  return digest;
}
Sha256Digest Sha256Of(std::span<const uint8_t> bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Finish();
}

Sha256Digest Sha256Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Finish();
}

std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string Sha256Hex(const Sha256Digest& digest) {
  return HexText(digest);
}

}  // namespace patch

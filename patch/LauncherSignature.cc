/*
 * Turns key and signature texts into bytes and back, and signs or checks messages with libsodium's
 * Ed25519 calls. Key texts pass through DecodeKey, which accepts exact lengths only;
 * ParseSecretKeyFile then expands the seed into the 64-byte key that SignatureText signs with.
 * CheckSignature reads back the hexadecimal form SignatureText writes. No state is kept between
 * calls beyond libsodium's own initialisation.
 */
#include "patch/LauncherSignature.h"

#include <sodium.h>

#include <cstdlib>

namespace patch {
namespace {

// Cheap to repeat: sodium_init returns 1 once the library is ready, and only a negative result
// aborts.
void Initialise() {
  // Fails only when the system has no randomness source; nothing here can work without it.
  if (sodium_init() < 0) std::abort();
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Hex(const uint8_t* data, size_t size) {
  // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters here; pop_back
  // then drops the NUL.
  std::string text(size * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), data, size);
  text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> DecodeKey(std::string_view text, size_t size) {
  Initialise();
  text = Trim(text);
  std::string bytes(size, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, sodium_hex2bin returns 0 even when it stops at a character that is
  // no digit. The length and end tests are what refuse such a partly read text.
  if (text.size() == size * 2 &&
      sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), size, text.data(), text.size(),
                     nullptr, &length, &end) == 0 &&
      length == size && end == text.data() + text.size()) {
    return bytes;
  }
  // This variant needs its padding: 32 bytes are 43 characters and one "=". Whatever a failed
  // hexadecimal try left in the buffer is overwritten, since success requires all `size` bytes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), size, text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
      length == size && end == text.data() + text.size()) {
    return bytes;
  }
  return std::nullopt;
}

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
  const std::optional<std::string> bytes = DecodeKey(text, kPublicKeyBytes);
  if (!bytes) return std::nullopt;
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// Copies the second half of the secret key without deriving it, so the result is right only for a
// key whose halves match, as ParseSecretKeyFile ensures.
PublicKey PublicKeyOf(const SecretKey& key) {
  PublicKey publicKey;
  crypto_sign_ed25519_sk_to_pk(publicKey.data(), key.data());
  return publicKey;
}

std::optional<SecretKey> ParseSecretKeyFile(std::string_view text) {
  std::string_view keyText;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // On a last line without "\n" the rest becomes empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (!keyText.empty()) return std::nullopt;  // one key a file
    keyText = line;
  }
  SecretKey key;
  PublicKey publicKey;
  // The two key sizes cannot be confused, as DecodeKey wants exactly 32 bytes here. A file with no
  // key line leaves keyText empty, which fails both decodes and gives nullopt.
  if (const std::optional<std::string> seed = DecodeKey(keyText, kSeedBytes)) {
    crypto_sign_seed_keypair(publicKey.data(), key.data(),
                             reinterpret_cast<const unsigned char*>(seed->data()));
    return key;
  }
  const std::optional<std::string> full = DecodeKey(keyText, kSecretKeyBytes);
  if (!full) return std::nullopt;
  // The second half of libsodium's secret key is its public key; it must belong to the seed.
  crypto_sign_seed_keypair(publicKey.data(), key.data(),
                           reinterpret_cast<const unsigned char*>(full->data()));
  // `key` was rebuilt from the first 32 bytes of `full`, so a difference can only lie in the
  // public half. Signing mixes that half in, and a wrong one would give signatures that do not
  // verify.
  if (std::string(key.begin(), key.end()) != *full) return std::nullopt;
  return key;
}

KeyPairText GenerateKeyPair() {
  Initialise();
  uint8_t seed[kSeedBytes];
  randombytes_buf(seed, sizeof seed);
  PublicKey publicKey;
  SecretKey secretKey;
  crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed);
  KeyPairText pair;
  pair.secretFile = "# Ed25519 secret key seed of the launcher update signature; keep private\n" +
                    Hex(seed, sizeof seed) + "\n";
  pair.publicKey = Hex(publicKey.data(), publicKey.size());
  // Wipes the binary copies; the seed lives on as text in secretFile, for the caller to store.
  sodium_memzero(seed, sizeof seed);
  sodium_memzero(secretKey.data(), secretKey.size());
  return pair;
}

std::string SignatureText(std::span<const uint8_t> message, const SecretKey& key) {
  Initialise();
  uint8_t signature[kSignatureBytes];
  crypto_sign_detached(signature, nullptr, message.data(), message.size(), key.data());
  return Hex(signature, sizeof signature) + "\n";
}

SignatureCheck CheckSignature(std::span<const uint8_t> message,
                              const std::optional<std::string>& signatureFile,
                              const PublicKey& key) {
  Initialise();
  if (!signatureFile) return SignatureCheck::kMissing;
  const std::string_view text = Trim(*signatureFile);
  uint8_t signature[kSignatureBytes];
  size_t length = 0;
  const char* end = nullptr;
  // The length is tested first, after trimming: the 129 characters SignatureText writes become
  // 128. Only a text that yields all 64 bytes goes on to verification, so kBad means well-formed
  // but not matching this message and key.
  if (text.size() != kSignatureBytes * 2 ||
      sodium_hex2bin(signature, sizeof signature, text.data(), text.size(), nullptr, &length,
                     &end) != 0 ||
      length != kSignatureBytes || end != text.data() + text.size()) {
    return SignatureCheck::kMalformed;
  }
  return crypto_sign_verify_detached(signature, message.data(), message.size(), key.data()) == 0
             ? SignatureCheck::kValid
             : SignatureCheck::kBad;
}

}  // namespace patch

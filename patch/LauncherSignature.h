// The detached signature of the published launcher package, made by patch-publish and checked
// by the self-update before the package is unpacked.
//
// Scheme: Ed25519 (libsodium's crypto_sign_detached) over the bytes of the package file
// "_Launcher.exe" exactly as the server holds it. The signature is published beside it as
// "_Launcher.exe.sig": 128 lower-case hexadecimal digits and a line end (text, so it can never
// be taken for an HTML error page, and an operator can read it).
//
// Key texts (DecodeKey): the public key is 32 bytes, written as 64 hexadecimal digits or as
// 44 characters of standard base64; a secret key file holds one such text of the 32-byte seed
// (or of libsodium's 64-byte secret key: 128 digits or 88 characters), blank lines and lines
// starting with "#" ignored. Surrounding blanks and line ends are ignored everywhere.
//
// Pure functions over bytes and texts; thread-safe once libsodium is initialised (every
// function here initialises it first).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace patch {

inline constexpr char kSignatureSuffix[] = ".sig";
inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSeedBytes = 32;
inline constexpr size_t kSecretKeyBytes = 64;
inline constexpr size_t kSignatureBytes = 64;
// A signature file is 128 digits and a line end; anything longer is not one.
inline constexpr size_t kMaxSignatureFile = 256;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;
using SecretKey = std::array<uint8_t, kSecretKeyBytes>;

enum class SignatureCheck { kValid, kMissing, kMalformed, kBad };

// The bytes of a hexadecimal or base64 key text that decodes to exactly `size` bytes.
std::optional<std::string> DecodeKey(std::string_view text, size_t size);

std::optional<PublicKey> ParsePublicKey(std::string_view text);
// A secret key file's text; the public half is derived from the seed.
std::optional<SecretKey> ParseSecretKeyFile(std::string_view text);
// The public half of a secret key.
PublicKey PublicKeyOf(const SecretKey& key);

// A new key pair: the secret key file's text (seed in hexadecimal, with a comment line) and the
// public key in hexadecimal.
struct KeyPairText {
  std::string secretFile;
  std::string publicKey;
};
KeyPairText GenerateKeyPair();

// The text of the signature file for `message`.
std::string SignatureText(std::span<const uint8_t> message, const SecretKey& key);

// Checks the signature file's text (nullopt: no file) against `message`.
SignatureCheck CheckSignature(std::span<const uint8_t> message,
                              const std::optional<std::string>& signatureFile,
                              const PublicKey& key);

}  // namespace patch

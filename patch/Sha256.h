// SHA-256 through libcrypto's EVP interface, which picks the CPU's SHA instructions where the
// processor has them. The release record (ReleaseRecord.h) names files by these digests.
//
// Sha256 hashes a stream of pieces: Update any number of times, then Finish once (a second
// Finish, or an Update after it, is a programmer error). Sha256Of hashes one buffer. Both abort
// only when libcrypto cannot make a digest context (out of memory): nothing here can go on
// without one. A Sha256 belongs to one thread at a time; different objects may run at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace patch {

inline constexpr size_t kSha256Bytes = 32;
using Sha256Digest = std::array<uint8_t, kSha256Bytes>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::span<const uint8_t> bytes);
  void Update(std::string_view bytes);
  Sha256Digest Finish();

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

Sha256Digest Sha256Of(std::span<const uint8_t> bytes);
Sha256Digest Sha256Of(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);
// Any bytes as lower-case hexadecimal digits, two per byte.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace patch

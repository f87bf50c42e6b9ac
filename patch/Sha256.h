// SHA-256 through libcrypto's own block function, which picks the CPU's SHA instructions where
// the processor has them. The release record (ReleaseRecord.h) names files by these digests.
//
// Sha256 hashes a stream of pieces: Update any number of times, then Finish once (a second
// Finish, or an Update after it, is a programmer error). Sha256Of hashes one buffer. The state
// lives inside the object: nothing is allocated, so the decode workers that hash every package
// never touch the heap for it (a first allocation on a thread gives it a heap arena of its
// own). A Sha256 belongs to one thread at a time; different objects may run at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace patch {

inline constexpr size_t kSha256Bytes = 32;
using Sha256Digest = std::array<uint8_t, kSha256Bytes>;

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::span<const uint8_t> bytes);
  void Update(std::string_view bytes);
  Sha256Digest Finish();

 private:
  // libcrypto's SHA256_CTX, which Sha256.cc checks fits.
  static constexpr size_t kStateBytes = 112;
  alignas(8) unsigned char m_state[kStateBytes];
  bool m_finished = false;
};

Sha256Digest Sha256Of(std::span<const uint8_t> bytes);
Sha256Digest Sha256Of(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);
// Any bytes as lower-case hexadecimal digits, two per byte.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace patch

// DigestObserver: the SHA-256 of the bytes a package decoder hands it piece by piece
// (pack::DecodedBytesObserver), so a digest rides on a pass the decode makes anyway. A plain
// value; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pack/PackageReader.h"
#include "patch/Sha256.h"

namespace patch {

class DigestObserver final : public pack::DecodedBytesObserver {
 public:
  void Piece(const uint8_t* bytes, size_t length) override {
    m_sha.Update(std::span<const uint8_t>(bytes, length));
  }
  Sha256Digest Finish() { return m_sha.Finish(); }

 private:
  Sha256 m_sha;
};

}  // namespace patch

// The eight 256-entry tables of the portable CRC-32C paths.
//
// T[0][i] is the CRC of the single byte i; T[k][i] advances T[k-1][i] by one more zero byte,
// so T[k] accounts for a byte that has k bytes after it within an eight-byte step. Built once,
// on the first call of Get() (thread-safe), and read-only afterwards.
#pragma once

#include <cstdint>

namespace core::crc32c {

struct Crc32cTables {
  static constexpr uint32_t kPolynomial = 0x82F63B78;

  uint32_t t[8][256];

  static const Crc32cTables& Get();
};

}  // namespace core::crc32c

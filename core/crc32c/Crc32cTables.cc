#include "core/crc32c/Crc32cTables.h"

namespace core::crc32c {
namespace {

Crc32cTables Build() {
  Crc32cTables tables;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ ((crc & 1) ? Crc32cTables::kPolynomial : 0);
    tables.t[0][i] = crc;
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t previous = tables.t[k - 1][i];
      tables.t[k][i] = (previous >> 8) ^ tables.t[0][previous & 0xFF];
    }
  }
  return tables;
}

}  // namespace

const Crc32cTables& Crc32cTables::Get() {
  // A function-local static: C++ guarantees one build even when threads race to the first use.
  static const Crc32cTables tables = Build();
  return tables;
}

}  // namespace core::crc32c

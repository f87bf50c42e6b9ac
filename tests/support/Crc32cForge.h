// Crc32cForge: other bytes with a chosen CRC-32C, as an attacker on the network path makes
// them: the last four bytes of `bytes` are overwritten so that the whole has CRC-32C `crc`
// (any CRC-32C can be reached that way). `bytes` must hold at least four bytes. Pure.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

void ForceCrc32c(std::string* bytes, uint32_t crc);

}  // namespace testing_support

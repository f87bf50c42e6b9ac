#include "tests/support/Crc32cForge.h"

#include <array>

#include "core/CCrc32.h"

namespace testing_support {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // CRC-32C, reflected

std::array<uint32_t, 256> Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) ? kPolynomial : 0);
    table[i] = value;
  }
  return table;
}

}  // namespace

void ForceCrc32c(std::string* bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = Table();
  // The table's top bytes are all different: each names the index it came from.
  std::array<uint8_t, 256> byTop{};
  for (uint32_t i = 0; i < 256; ++i) byTop[table[i] >> 24] = static_cast<uint8_t>(i);
  const size_t head = bytes->size() - 4;
  const uint32_t before = ~core::CCrc32().Crc32cBuffer(bytes->data(), head);
  // Run the register back from the wanted end over four unknown bytes.
  uint32_t wanted = ~crc;
  for (int i = 0; i < 4; ++i) {
    const uint8_t index = byTop[wanted >> 24];
    wanted = ((wanted ^ table[index]) << 8) | index;
  }
  const uint32_t tail = wanted ^ before;
  for (int i = 0; i < 4; ++i) (*bytes)[head + i] = static_cast<char>(tail >> (8 * i));
}

}  // namespace testing_support

/*
 * Fills a string from a seeded generator, one step for each byte.
 */
#include "tests/support/Incompressible.h"

namespace testing_support {

std::string Incompressible(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // Adding 1 keeps seed 0 away from the zero state, which xorshift never leaves.
  uint32_t state = 0x9E3779B9u * (seed + 1);
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace testing_support

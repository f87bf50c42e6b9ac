/*
 * Builds repeatable text by stepping through the alphabet.
 */
#include "tests/support/LetterPattern.h"

namespace testing_support {

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, 'a');
  // Seed 0 gives a, h, o, v, c: steps of 7, wrapping at 26.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return bytes;
}

}  // namespace testing_support

/*
 * Counts matches by searching again from one character past the last hit.
 */
#include "tests/support/Occurrences.h"

namespace testing_support {

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  // "aa" in "aaa" is found at 0 and 1, giving 2.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace testing_support

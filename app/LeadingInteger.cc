/*
 * Accumulates digits in a wider type and narrows only at the end.
 */
#include "app/LeadingInteger.h"

#include <climits>

namespace app {

int LeadingInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Holding at 2147483648 keeps the next multiplication small however many digits follow;
    // negated it is exactly INT_MIN, otherwise it saturates to INT_MAX.
    if (value > INT_MAX) value = INT_MAX + 1LL;
  }
  value = negative ? -value : value;
  if (value > INT_MAX) return INT_MAX;
  return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace app

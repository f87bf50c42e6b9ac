// RetrySchedule: how often a download may retry and how long it waits before each retry.
//
// `limit` is the number of retries after the first attempt before a download gives up
// (negative: none, the window's way). The wait before retry `retries` (0 for the first retry)
// is `pause` without a limit, and with one it doubles per retry up to 16 times `pause`: with
// the console's defaults (1 s, 4 retries) 1, 2, 4 and 8 s. With `badDataFinal` an attempt
// that got bad data (an HTTP 4xx, a page) is not retried at all, whatever the limit: for the
// files a publisher writes before version.txt names their release, the same address gives the
// same answer. A plain value; no state.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace patch {

struct RetrySchedule {
  std::chrono::milliseconds pause{1000};
  int32_t limit = -1;
  bool badDataFinal = false;

  // Whether a download that has retried `retries` times may not retry again.
  bool LimitReached(int32_t retries) const { return limit >= 0 && retries >= limit; }
  std::chrono::milliseconds WaitBefore(int32_t retries) const {
    if (limit < 0) return pause;
    return pause * (1 << std::clamp(retries, 0, 4));
  }
};

}  // namespace patch

// The rule for how many transfers are in flight, step by step with explicit times: it doubles
// while requests wait and the throughput grows, holds when either stops, halves on a server's
// push-back (once for a burst of them) and then comes back one at a time, within 1 and the cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/TransferConcurrency.h"

namespace patch {
namespace {

using Clock = TransferConcurrency::Clock;
using std::chrono::milliseconds;

// One period of traffic: bytes delivered, whether requests waited, push-backs at its start;
// then the limit expected after it. `raisedCap` (0: none) raises the cap at the period's start.
struct Period {
  uint64_t bytes;
  bool waiting;
  int pushBacks;
  int expectedLimit;
  int raisedCap = 0;
};

struct Case {
  const char* what;
  int cap;
  std::vector<Period> periods;
};

TEST(TransferConcurrency, FollowsThroughputAndPushBacks) {
  const Case cases[] = {
      {"doubles while the throughput grows, up to the cap",
       32,
       {{100, true, 0, 12}, {200, true, 0, 24}, {300, true, 0, 32}, {400, true, 0, 32}}},
      {"holds once the throughput stops growing, grows again when it does",
       64,
       {{100, true, 0, 12},
        {200, true, 0, 24},
        {204, true, 0, 24},
        {150, true, 0, 24},
        {300, true, 0, 48}}},
      {"holds while nothing waits for a place",
       32,
       {{100, false, 0, 6}, {200, false, 0, 6}, {400, true, 0, 12}}},
      {"holds while nothing arrives", 32, {{0, true, 0, 6}, {0, true, 0, 6}}},
      {"a cap below the start is the limit", 3, {{100, true, 0, 3}, {200, true, 0, 3}}},
      {"a raised cap (streams of one connection) lets it grow on",
       8,
       {{100, true, 0, 8}, {200, true, 0, 8}, {300, true, 0, 16, 100}, {400, true, 0, 32}}},
      {"one at a time stays one at a time", 1, {{100, true, 1, 1}, {200, true, 0, 1}}},
      {"a push-back halves the limit, a burst of them counts once; the next period sets the mark, "
       "then it grows by one",
       32,
       {{100, true, 0, 12},
        {200, true, 0, 24},
        {300, true, 4, 12},
        {400, true, 0, 13},
        {500, true, 0, 14},
        {300, true, 1, 7},
        {100, true, 2, 3},
        {100, true, 1, 1},
        {100, true, 1, 1},
        {200, true, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock::time_point now{};
    TransferConcurrency concurrency(c.cap, now);
    int backoffs = 0;
    for (size_t i = 0; i < c.periods.size(); ++i) {
      const Period& p = c.periods[i];
      SCOPED_TRACE("period " + std::to_string(i));
      const int before = concurrency.Limit();
      if (p.raisedCap > 0) concurrency.RaiseCap(p.raisedCap);
      for (int k = 0; k < p.pushBacks; ++k) concurrency.PushedBack(now + milliseconds(k));
      if (p.pushBacks > 0 && before > 1) ++backoffs;
      concurrency.Delivered(p.bytes);
      // Samples within the period change nothing; the one at its end decides.
      concurrency.Sample(now + TransferConcurrency::kPeriod / 2, p.waiting);
      EXPECT_EQ(concurrency.Limit(), p.pushBacks > 0 ? std::max(1, before / 2) : before);
      now += TransferConcurrency::kPeriod;
      concurrency.Sample(now, p.waiting);
      EXPECT_EQ(concurrency.Limit(), p.expectedLimit);
    }
    EXPECT_EQ(concurrency.Backoffs(), backoffs);
  }
}

}  // namespace
}  // namespace patch

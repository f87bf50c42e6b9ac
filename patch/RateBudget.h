// RateBudget: one receive budget in bytes per second shared by every transfer of a pool, as a
// token bucket.
//
// Tokens accrue at the rate up to a burst of a tenth of a second (at least 16 KiB, one body
// piece of libcurl); a piece of any size is accepted while the balance is positive and taken
// from it, so the balance may go negative by one piece. Over any time T the bytes accepted stay
// within rate * T + burst + one piece per transfer. A rate of 0 means no budget: everything is
// allowed. Used by one thread (the pool's); the clock is steady_clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace patch {

class RateBudget {
 public:
  explicit RateBudget(int64_t bytesPerSecond);

  bool Limited() const { return m_Rate > 0; }
  // True when a piece may be received now.
  bool Allows();
  // Takes `bytes` received from the balance.
  void Take(size_t bytes);
  // The time until Allows() turns true (0 when it is).
  std::chrono::milliseconds UntilAllowed();

 private:
  void Refill();

  int64_t m_Rate;
  double m_Burst;
  double m_Tokens;
  std::chrono::steady_clock::time_point m_Last;
};

}  // namespace patch

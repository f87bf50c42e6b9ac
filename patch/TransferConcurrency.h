// TransferConcurrency: how many transfers the pool keeps in flight, adapted to what the link
// and the server take, between 1 and a cap (the pool's: the player's "--max-transfers" /
// OPT_MAX_TRANSFERS, held to 32 connections over HTTP/1.1 and raised with RaiseCap once the
// transfers turn out to be HTTP/2 streams of one connection).
//
// It starts at kStart (the cap when that is lower). The pool reports every package delivered
// (its bytes) and every push-back: an HTTP 429 or 503 answer, or a refused connection. At
// every Sample() at least kPeriod after the last one it compares the period's throughput with
// the period before: when requests were waiting for a place and the throughput grew by more
// than kGrowth, the limit doubles (by one after a push-back, so a server that pushed
// back is approached slowly); otherwise it stays. A push-back halves the limit at once, at
// most once a period (a burst of 503s is one signal), and restarts the comparison: the period
// after it only sets the mark the next one is held to.
//
// A plain value driven with explicit times, so its rule can be followed step by step; not
// thread-safe (the pool's thread only).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace patch {

class TransferConcurrency {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kStart = 6;
  static constexpr std::chrono::milliseconds kPeriod{200};
  static constexpr double kGrowth = 0.05;

  TransferConcurrency(int cap, Clock::time_point now);

  int Limit() const { return m_Limit; }
  // A higher cap from now on (the transfers turned out to share a connection).
  void RaiseCap(int cap) { m_Cap = std::max(m_Cap, cap); }
  // Push-backs that lowered the limit so far.
  int Backoffs() const { return m_Backoffs; }

  void Delivered(uint64_t bytes) { m_PeriodBytes += bytes; }
  void PushedBack(Clock::time_point now);
  // `waiting`: a transfer could have started had the limit allowed it.
  void Sample(Clock::time_point now, bool waiting);

 private:
  int m_Cap;
  int m_Limit;
  int m_Backoffs = 0;
  bool m_PushedBack = false;  // there was a push-back: growth goes one at a time
  Clock::time_point m_PeriodStart;
  Clock::time_point m_LastBackoff;
  uint64_t m_PeriodBytes = 0;
  bool m_Waited = false;   // requests waited for a place during the period
  double m_LastRate = -1;  // bytes a second of the period before; < 0: none yet
};

}  // namespace patch

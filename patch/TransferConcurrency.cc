#include "patch/TransferConcurrency.h"

#include <algorithm>

namespace patch {

TransferConcurrency::TransferConcurrency(int cap, Clock::time_point now)
    : m_Cap(std::max(cap, 1)),
      m_Limit(std::min(m_Cap, kStart)),
      m_PeriodStart(now),
      m_LastBackoff(now - kPeriod) {}

void TransferConcurrency::PushedBack(Clock::time_point now) {
  m_PushedBack = true;
  if (now - m_LastBackoff < kPeriod) return;
  m_LastBackoff = now;
  if (m_Limit > 1) {
    m_Limit = std::max(1, m_Limit / 2);
    ++m_Backoffs;
  }
  // The throughput before the push-back says nothing about the lower limit.
  m_LastRate = -1;
  m_PeriodStart = now;
  m_PeriodBytes = 0;
  m_Waited = false;
}

void TransferConcurrency::Sample(Clock::time_point now, bool waiting) {
  m_Waited = m_Waited || waiting;
  const auto elapsed = now - m_PeriodStart;
  if (elapsed < kPeriod) return;
  const double rate = m_PeriodBytes / std::chrono::duration<double>(elapsed).count();
  // The first period has nothing to compare with: at the start it counts as growth, after a
  // push-back it only sets the mark the next period is held to.
  const bool grew =
      m_LastRate < 0 ? !m_PushedBack && m_PeriodBytes > 0 : rate > m_LastRate * (1 + kGrowth);
  // Doubling reaches a hundred streams in five periods (a second): growth by half took eight,
  // most of a short session on a far link.
  if (m_Waited && grew && m_Limit < m_Cap) {
    m_Limit = std::min(m_Cap, m_Limit + (m_PushedBack ? 1 : m_Limit));
  }
  m_LastRate = rate;
  m_PeriodStart = now;
  m_PeriodBytes = 0;
  m_Waited = false;
}

}  // namespace patch

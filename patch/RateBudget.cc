#include "patch/RateBudget.h"

#include <algorithm>
#include <cmath>

namespace patch {
namespace {

constexpr double kMinBurst = 16 * 1024;

}  // namespace

RateBudget::RateBudget(int64_t bytesPerSecond)
    : m_Rate(std::max<int64_t>(bytesPerSecond, 0)),
      m_Burst(std::max(kMinBurst, static_cast<double>(m_Rate) / 10)),
      // The first piece may go at once; the rest waits its turn.
      m_Tokens(1),
      m_Last(std::chrono::steady_clock::now()) {}

void RateBudget::Refill() {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - m_Last).count();
  m_Last = now;
  m_Tokens = std::min(m_Burst, m_Tokens + seconds * static_cast<double>(m_Rate));
}

bool RateBudget::Allows() {
  if (!Limited()) return true;
  Refill();
  return m_Tokens > 0;
}

void RateBudget::Take(size_t bytes) {
  if (Limited()) m_Tokens -= static_cast<double>(bytes);
}

std::chrono::milliseconds RateBudget::UntilAllowed() {
  if (!Limited()) return std::chrono::milliseconds(0);
  Refill();
  if (m_Tokens > 0) return std::chrono::milliseconds(0);
  // Rounded up, so the wake finds the balance positive.
  const double ms = std::ceil((1 - m_Tokens) * 1000 / static_cast<double>(m_Rate));
  return std::chrono::milliseconds(static_cast<int64_t>(ms));
}

}  // namespace patch

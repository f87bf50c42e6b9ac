#include "patch/TransferFigures.h"

#include <cstdio>
#include <iterator>

namespace patch {

std::string ByteText(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  }
  return text;
}

std::string DurationText(uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                  static_cast<unsigned>(seconds % 60));
  }
  return text;
}

void TransferFigures::Sample(Clock::time_point now, uint64_t bytes) {
  m_Samples.emplace_back(now, bytes);
  // The oldest kept sample is the last one at least a window old, so the window is spanned.
  while (m_Samples.size() > 2 && now - m_Samples[1].first >= kSpeedWindow) m_Samples.pop_front();
}

uint64_t TransferFigures::Speed() const {
  if (m_Samples.size() < 2) return 0;
  const auto& [firstTime, firstBytes] = m_Samples.front();
  const auto& [lastTime, lastBytes] = m_Samples.back();
  const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
  if (seconds <= 0 || lastBytes < firstBytes) return 0;
  return static_cast<uint64_t>(static_cast<double>(lastBytes - firstBytes) / seconds);
}

std::string TransferFigures::Text() const {
  const uint64_t received = Received();
  std::string text = ByteText(received) + " / " + ByteText(m_Planned);
  if (m_Samples.size() < 2) return text;
  const uint64_t speed = Speed();
  text += "  " + ByteText(speed) + "/s";
  if (speed > 0 && m_Planned >= received) {
    text += "  " + DurationText((m_Planned - received + speed - 1) / speed) + " left";
  }
  return text;
}

}  // namespace patch

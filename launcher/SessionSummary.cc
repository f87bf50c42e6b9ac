#include "launcher/SessionSummary.h"

#include <iterator>

namespace launcher {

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

void PrintSummary(std::FILE* out, const SessionSummary& summary) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - summary.start).count();
  const uint64_t perSecond =
      seconds > 0 ? static_cast<uint64_t>(static_cast<double>(summary.bytes) / seconds) : 0;
  std::fprintf(out, "summary: %llu files checked, %llu fetched, %s in %.1f s (%s/s), %s\n",
               static_cast<unsigned long long>(summary.checkedFiles),
               static_cast<unsigned long long>(summary.fetchedFiles),
               ByteText(summary.bytes).c_str(), seconds, ByteText(perSecond).c_str(),
               summary.result.c_str());
  std::fflush(out);
}

}  // namespace launcher

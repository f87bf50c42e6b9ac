/*
 * Formats a session's totals as one line, with the average rate worked out from the summary's own
 * start time.
 */
#include "launcher/SessionSummary.h"

#include "patch/ConsoleHost.h"

namespace launcher {

void PrintSummary(std::FILE* out, const SessionSummary& summary) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - summary.start).count();
  // A zero duration gives rate 0 instead of a division by zero; 3000000 bytes in 2 s give 1500000.
  const uint64_t perSecond =
      seconds > 0 ? static_cast<uint64_t>(static_cast<double>(summary.bytes) / seconds) : 0;
  // A zero count leaves the text empty, so its %s adds nothing to the line.
  const std::string kept =
      summary.keptPackages > 0 ? ", " + std::to_string(summary.keptPackages) + " kept" : "";
  const std::string deltas =
      summary.deltaFiles > 0 ? " (" + std::to_string(summary.deltaFiles) + " as deltas)" : "";
  std::fprintf(out, "summary: %llu files checked, %llu fetched%s, %s in %.1f s (%s/s), %s%s\n",
               static_cast<unsigned long long>(summary.checkedFiles),
               static_cast<unsigned long long>(summary.fetchedFiles), deltas.c_str(),
               patch::ByteText(summary.bytes).c_str(), seconds, patch::ByteText(perSecond).c_str(),
               summary.result.c_str(), kept.c_str());
  std::fflush(out);
}

}  // namespace launcher

/*
 * Sorts one side's runs by time, condenses them into a single figure, and prints it as one line of
 * a table.
 */
#include "bench/session/RunFigure.h"

#include <algorithm>
#include <cstdio>

namespace session_bench {

RunFigure RunFigure::Of(std::vector<ChildRun> runs) {
  RunFigure figure;
  // Without runs, front() and back() below would be undefined; measured stays false, which Print()
  // checks first.
  if (runs.empty()) return figure;
  std::sort(runs.begin(), runs.end(),
            [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
  const size_t middle = runs.size() / 2;
  figure.measured = true;
  figure.runs = static_cast<int>(runs.size());
  figure.best = runs.front().seconds;
  figure.worst = runs.back().seconds;
  // Four runs of 1, 2, 4 and 9 s have middle 2, so the median is (4 + 2) / 2 = 3 s.
  figure.median = runs.size() % 2 == 1 ? runs[middle].seconds
                                       : (runs[middle].seconds + runs[middle - 1].seconds) / 2;
  figure.cpu = runs.front().cpuSeconds;
  for (const ChildRun& run : runs) {
    // The sort is by time, so the highest peak can sit in any run.
    figure.maxRssKiB = std::max(figure.maxRssKiB, run.maxRssKiB);
    figure.callerRssKiB = std::max(figure.callerRssKiB, run.callerRssKiB);
  }
  return figure;
}

void RunFigure::Print(const char* name, uint64_t bytes, bool withRss) const {
  if (!measured) {
    std::printf("   %-36s not measured\n", name);
    return;
  }
  std::printf("   %-36s %7.2f s  median %7.2f  worst %7.2f (+%3.0f%%)  cpu %6.2f s", name, best,
              median, worst, SpreadPercent(), cpu);
  // Throughput rests on the best run: 500,000,000 bytes in 2 s print as 250.0 MB/s.
  if (bytes > 0) std::printf("  %7.1f MB/s", bytes / best / 1e6);
  if (withRss) std::printf("  peak RSS %6.1f MiB", maxRssKiB / 1024.0);
  std::printf("\n");
}

}  // namespace session_bench

// The figures of one side of a benchmark pair over its rounds, and how the session benchmark
// prints them: best, median and worst time with the spread between best and worst, the best
// run's CPU time, a throughput and the peak resident memory.
//
// RunFigure::Of() takes the runs of one side (any order; none gives an unmeasured figure).
// Print() writes one line to standard output. Pure values, no shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/session/ChildProcess.h"

namespace session_bench {

struct RunFigure {
  bool measured = false;
  int runs = 0;
  double best = 0;        // seconds
  double median = 0;      // seconds
  double worst = 0;       // seconds
  double cpu = 0;         // CPU seconds of the best run
  long maxRssKiB = 0;     // the highest peak of all runs
  long callerRssKiB = 0;  // the benchmark's own size at the forks, the floor of maxRssKiB

  static RunFigure Of(std::vector<ChildRun> runs);

  // (worst - best) / best, in percent.
  double SpreadPercent() const { return best > 0 ? (worst - best) / best * 100 : 0; }

  // "   <name> best s  median  worst (+spread%)  cpu  [MB/s]  peak RSS"; the throughput only
  // with `bytes` above 0, the peak only with `withRss`.
  void Print(const char* name, uint64_t bytes, bool withRss) const;
};

}  // namespace session_bench

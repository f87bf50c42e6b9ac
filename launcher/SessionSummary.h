// SessionSummary: the lines a console session ends with, on standard output:
//
//   summary: 352 files checked, 12 fetched, 3.4 MB in 2.1 s (1.6 MB/s), completed
//
// Files that came as deltas are counted among the fetched: "12 fetched (9 as deltas)".
// A stop that kept packages for the next start says how many: "..., stopped, 40 kept".
//
// The time runs from construction to PrintSummary. Not thread-safe; the main thread's.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace launcher {

struct SessionSummary {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint64_t checkedFiles = 0;
  uint64_t fetchedFiles = 0;
  uint64_t deltaFiles = 0;  // of the fetched files, those that came as deltas
  uint64_t bytes = 0;
  uint64_t keptPackages = 0;
  std::string result;  // "completed", "failed", "stopped"
};

void PrintSummary(std::FILE* out, const SessionSummary& summary);

}  // namespace launcher

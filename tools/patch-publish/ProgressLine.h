// ProgressLine: one self-rewriting status line on a terminal ("\r" and the new text), for the
// packaging phase of a publish. When the stream is not a terminal nothing is printed, so logs
// and pipes only get the summary. Does not own the stream. Used from one thread.
#pragma once

#include <cstdint>
#include <cstdio>

namespace publish {

class ProgressLine {
 public:
  ProgressLine(std::FILE* out, uint64_t totalJobs, uint64_t totalBytes);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(uint64_t jobsDone, uint64_t bytesDone, uint64_t reused);
  // Ends the line (once).
  void Finish();

 private:
  std::FILE* m_out;
  bool m_terminal;
  bool m_shown = false;
  uint64_t m_totalJobs;
  uint64_t m_totalBytes;
};

}  // namespace publish

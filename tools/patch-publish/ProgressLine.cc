/*
 * Redraws one status line in place while a publish packages its files. The constructor fixes the
 * totals and whether the stream is a terminal, Update rewrites the line, and Finish ends it.
 */
#include "tools/patch-publish/ProgressLine.h"

#include "platform/Terminal.h"

namespace publish {
namespace {

double Megabytes(uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, uint64_t totalJobs, uint64_t totalBytes)
    : m_out(out),
      m_terminal(platform::IsTerminal(out)),
      m_totalJobs(totalJobs),
      m_totalBytes(totalBytes) {}

void ProgressLine::Update(uint64_t jobsDone, uint64_t bytesDone, uint64_t reused) {
  if (!m_terminal) return;
  // The trailing spaces cover the remains of a slightly longer previous text.
  std::fprintf(m_out, "\r  packaging %llu/%llu files, %.1f/%.1f MB, %llu reused   ",
               static_cast<unsigned long long>(jobsDone),
               static_cast<unsigned long long>(m_totalJobs), Megabytes(bytesDone),
               Megabytes(m_totalBytes), static_cast<unsigned long long>(reused));
  // Without a newline, a line-buffered stream would hold the text back.
  std::fflush(m_out);
  m_shown = true;
}

void ProgressLine::Finish() {
  // Clearing the flag afterwards keeps the destructor's call from printing a second newline.
  if (m_shown) std::fputc('\n', m_out);
  m_shown = false;
}

}  // namespace publish

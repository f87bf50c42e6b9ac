/*
 * Ends the process image in one of two ways, by exec or by _exit, and reads back the arguments it
 * was started with. Both ways go through FlushBeforeEnd, since neither writes out buffered stdio
 * data by itself.
 */
#include "platform/ProcessRestart.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

constexpr size_t kMaxCommandLine = 1u << 20;

void (*g_beforeProcessEnd)() = nullptr;

// The hook, then the standard streams.
void FlushBeforeEnd() {
  // The hook runs first so that what it writes through stdio is still flushed.
  if (g_beforeProcessEnd != nullptr) g_beforeProcessEnd();
  std::fflush(nullptr);
}

}  // namespace

int ReplaceProcess(const std::string& path, const std::vector<std::string>& argv) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  // These pointers borrow the strings in argv, which outlive the execv call.
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  FlushBeforeEnd();
  execv(path.c_str(), pointers.data());
  return errno;
}

std::vector<std::string> ProcessArguments() {
  std::string text;
  std::vector<std::string> args;
  if (ReadWholeFile("/proc/self/cmdline", kMaxCommandLine, &text) != 0) return args;
  size_t from = 0;
  while (from < text.size()) {
    // Each argument ends in a NUL, so empty ones survive: "a\0\0b\0" gives "a", "" and "b".
    size_t end = text.find('\0', from);
    if (end == std::string::npos) end = text.size();
    args.emplace_back(text, from, end - from);
    from = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

void EndProcess(int exitCode) {
  FlushBeforeEnd();
  _exit(exitCode);
}

void SetBeforeProcessEnd(void (*hook)()) {
  g_beforeProcessEnd = hook;
}

}  // namespace platform

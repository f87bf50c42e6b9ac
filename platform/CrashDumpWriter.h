// Writes the text of a crash dump to an open descriptor from inside a fatal-signal handler.
//
// Everything here is async-signal-safe: no allocation, no locks, no stdio; output goes through
// a fixed buffer to write(2). backtrace() is safe once it has been called outside the handler
// (InstallCrashDumpHandler() does that). Memory near the stack pointer is read through
// /proc/self/mem, so an unmapped page reads as "unreadable" instead of faulting again.
//
// Format (also in the README, "Crash dump format"): a first line "Launcher crash dump 1",
// then "key: value" lines (signal, code, address or sender, pid, tid, time, executable), then
// the sections "registers:", "backtrace:", "stack:" and "maps:", each introduced by a blank
// line and its name, and a last line "end of dump". Write errors are ignored: the process is
// about to end and has nowhere to report them.
#pragma once

#include <signal.h>

#include <cstddef>

namespace platform {

class CrashDumpWriter {
 public:
  explicit CrashDumpWriter(int fd) : fd_(fd) {}
  ~CrashDumpWriter() { Flush(); }
  CrashDumpWriter(const CrashDumpWriter&) = delete;
  CrashDumpWriter& operator=(const CrashDumpWriter&) = delete;

  // `context` is the handler's third argument (a ucontext_t).
  void WriteDump(int signalNumber, const siginfo_t* info, const void* context);

 private:
  void Header(int signalNumber, const siginfo_t* info);
  void Registers(const void* context);
  void Backtrace();
  void Stack(const void* context);
  void Maps();

  void Text(const char* text);
  void Char(char c);
  void Decimal(long long value);
  void Hex(unsigned long long value, int digits);  // "0x" and exactly `digits` digits
  void Flush();

  int fd_;
  size_t used_ = 0;
  char buffer_[2048];
};

}  // namespace platform

// The error report "UpgradeErrorReport.txt" in the working folder, an append-only text log.
//
// Two writers: WriteReport() for the application (the main window, the launch report) and
// WriteSessionReport() for the patch session. Both take a wide printf-style pattern and
// arguments (core::FormatArg, see core/WideFormat.h). ".\\UpgradeErrorReport.txt" is opened for
// appending once and kept open (opened again when the path no longer names the open file:
// removed, trimmed, another working folder); each entry is one write under one lock shared by
// both writers, so entries from different threads never mix. Each writer opens its part of the
// log with a banner on its first entry in the process:
//
//   three line ends, 65 asterisks,
//   "   Monday  ###  2024/03/05, ## 14:07:09" (weekday, date and time, local),
//   65 asterisks.
//
// WriteReport() then writes "Mesg:\t --" and a line end, then the caller's text as it is (the
// caller supplies any line end); WriteSessionReport() writes the caller's text and one line
// end. Line ends are CR LF: each LF in the text is written as CR LF, a CR LF already there
// stays. Text is written in the 8-bit code page (UTF-8, core/TextCodec.h).
//
// An entry identical to the one written just before (same writer and text, no banner due) is
// not written again: it is counted, and the count goes in as one line "(the entry above
// repeated N more times)" before the next different entry or when the process ends (through
// its static destructors, or platform::EndProcess and ReplaceProcess, which skip them). When the
// file grows past kMaxReportBytes, only its newest kTrimmedReportBytes are kept (from a line
// start, after a line "(older entries dropped)"), replaced whole, so that a runaway never fills
// the player's disk.
//
// When the report file cannot be opened the entry is lost silently and the banner stays due.
// While a patch session's SessionStopGate lives and that session has a stop requested, a due
// banner is still written but entries are dropped (WriteSessionReportWhileStopping excepted).
// Thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <span>

#include "core/SessionControl.h"
#include "core/WideFormat.h"
#include "platform/FileSystem.h"

namespace report {

void WriteReportV(const char16_t* pattern, std::span<const core::FormatArg> args);
void WriteSessionReportV(const char16_t* pattern, std::span<const core::FormatArg> args);

template <typename... Args>
void WriteReport(const char16_t* pattern, const Args&... args) {
  const std::array<core::FormatArg, sizeof...(Args)> list{core::FormatArg(args)...};
  WriteReportV(pattern, list);
}

template <typename... Args>
void WriteSessionReport(const char16_t* pattern, const Args&... args) {
  const std::array<core::FormatArg, sizeof...(Args)> list{core::FormatArg(args)...};
  WriteSessionReportV(pattern, list);
}

// WriteSessionReport that a stopping session's gate lets through: for the one line that says why
// the session stopped when the session stopped itself (a storage failure).
void WriteSessionReportWhileStoppingV(const char16_t* pattern,
                                      std::span<const core::FormatArg> args);

template <typename... Args>
void WriteSessionReportWhileStopping(const char16_t* pattern, const Args&... args) {
  const std::array<core::FormatArg, sizeof...(Args)> list{core::FormatArg(args)...};
  WriteSessionReportWhileStoppingV(pattern, list);
}

inline constexpr uint64_t kMaxReportBytes = 4000000;
inline constexpr uint64_t kTrimmedReportBytes = 1000000;

// Deletes the report in the working folder when it is larger than kMaxKeptReportBytes, so a
// report that grew over many sessions starts afresh. The launcher does this at start-up,
// before anything writes to the report.
inline constexpr uint64_t kMaxKeptReportBytes = 500000;
void DeleteOversizedReport();

// A session's rule for the report: while the gate lives, entries are dropped whenever
// `control` has a stop requested, so a stopping session's unwinding adds nothing. The session
// that owns `control` makes the gate and keeps it no longer than `control`. One gate is in
// force at a time: a newer one replaces an older one until the newer one ends.
class SessionStopGate {
 public:
  explicit SessionStopGate(const core::SessionControl& control);
  ~SessionStopGate();
  SessionStopGate(const SessionStopGate&) = delete;
  SessionStopGate& operator=(const SessionStopGate&) = delete;

 private:
  const core::SessionControl* m_previous;
};

// The local time the banners show. nullptr restores the system clock. For tests.
using LocalTimeSource = platform::CalendarTime (*)();
void SetLocalTimeSource(LocalTimeSource source);

// Makes both banners due again and forgets the last entry, as at process start. For tests only.
void ResetBannersForTest();

}  // namespace report

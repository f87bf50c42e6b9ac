#include "report/ErrorReport.h"

#include <mutex>
#include <string>
#include <string_view>

#include "core/TextCodec.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/ProcessRestart.h"
#include "platform/SameFile.h"

namespace report {
namespace {

constexpr char kReportPath[] = ".\\UpgradeErrorReport.txt";
constexpr char kLineEnd[] = "\r\n";
constexpr size_t kAsteriskCount = 65;
// Entry texts are short lines; the limit only stops a runaway argument.
constexpr size_t kFirstTextLimit = 1023;
constexpr size_t kMaxTextLimit = 65535;

constexpr const char16_t* kWeekdays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};

constexpr char kDroppedLine[] = "(older entries dropped)\r\n";

enum class Writer { kApplication, kSession };

// The report's size is looked up again after this many entries (and whenever this process's
// count says it is due for trimming), so what other processes appended is seen too.
constexpr int kSizeLookEntries = 64;

// Guards the report's descriptor, its identity and size, each write through it, the banner
// flags and the repeat count.
std::mutex g_mutex;
// The report stays open between entries (one open per session, not one per entry); it is
// opened again when the path no longer names it: removed, trimmed, or the working folder
// changed. Declared before g_repeatFlush, which writes through it at exit.
platform::File g_report;
platform::FileIdentity g_reportIdentity;
// The size at the last look plus what this process appended since.
uint64_t g_reportSize = 0;
int g_entriesSinceSizeLook = 0;
bool g_applicationBannerDue = true;
bool g_sessionBannerDue = true;
// The last entry written (its writer and the caller's text) and how often it came again since.
std::string g_lastEntry;
uint64_t g_repeats = 0;

// The session whose stop drops entries (SessionStopGate); null when none.
std::atomic<const core::SessionControl*> g_stoppingSession{nullptr};
std::atomic<LocalTimeSource> g_timeSource{nullptr};

bool StopRequested() {
  const core::SessionControl* session = g_stoppingSession.load(std::memory_order_acquire);
  return session != nullptr && session->StopRequested();
}

// Appends `text` as a file in text mode would store it: LF becomes CR LF, CR LF stays.
void AppendWithCrLf(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
}

std::string Banner() {
  const LocalTimeSource source = g_timeSource.load(std::memory_order_acquire);
  const platform::CalendarTime now =
      source != nullptr ? source() : platform::LocalCalendar(platform::Now());
  const char16_t* weekday = now.weekday >= 0 && now.weekday < 7 ? kWeekdays[now.weekday] : u"";
  const std::string asterisks(kAsteriskCount, '*');
  std::string banner = std::string(kLineEnd) + kLineEnd + kLineEnd + asterisks + kLineEnd;
  banner += core::ToNarrow(core::FormatString(u"   %s  ###  %02d/%02d/%02d, ## %02d:%02d:%02d",
                                              weekday, now.year, now.month, now.day, now.hour,
                                              now.minute, now.second));
  banner += kLineEnd + asterisks + kLineEnd;
  return banner;
}

// The caller's text, formatted with a limit that grows until nothing is cut.
std::string FormatText(const char16_t* pattern, std::span<const core::FormatArg> args) {
  for (size_t limit = kFirstTextLimit;; limit = limit * 4 + 3) {
    std::u16string text = core::FormatStringV(limit, pattern, args);
    if (text.size() < limit || limit >= kMaxTextLimit) return core::ToNarrow(text);
  }
}

std::string RepeatLine(uint64_t repeats) {
  return "(the entry above repeated " + std::to_string(repeats) + " more times)" + kLineEnd;
}

// The open report, opened again when the path names another file; null when it cannot be
// opened. With g_mutex held.
platform::File* OpenReport() {
  if (platform::NamesFile(kReportPath, g_reportIdentity)) return &g_report;
  g_report = platform::File::Open(kReportPath, platform::File::Mode::kAppend);
  g_reportIdentity = platform::IdentityOf(g_report);
  const int64_t size = g_report.Size();
  g_reportSize = size < 0 ? 0 : static_cast<uint64_t>(size);
  g_entriesSinceSizeLook = 0;
  return g_report.IsOpen() ? &g_report : nullptr;
}

// Counts `bytes` just appended; true when the report may have grown past kMaxReportBytes.
bool ReportGrown(const platform::File& appended, size_t bytes) {
  g_reportSize += bytes;
  if (++g_entriesSinceSizeLook < kSizeLookEntries && g_reportSize <= kMaxReportBytes) return false;
  const int64_t size = appended.Size();
  g_reportSize = size < 0 ? 0 : static_cast<uint64_t>(size);
  g_entriesSinceSizeLook = 0;
  return g_reportSize > kMaxReportBytes;
}

// Keeps the newest part of a report that grew past kMaxReportBytes, from a line start on. The
// report is replaced whole, so a crash meanwhile leaves the old one.
void TrimReport(const platform::File& appended) {
  const int64_t size = appended.Size();
  if (size < 0 || static_cast<uint64_t>(size) <= kMaxReportBytes) return;
  platform::File file = platform::File::Open(kReportPath, platform::File::Mode::kRead);
  std::string tail(kTrimmedReportBytes, '\0');
  const int64_t read = file.ReadAt(tail.data(), tail.size(), size - tail.size());
  if (read != static_cast<int64_t>(tail.size())) return;
  const size_t lineStart = tail.find('\n');
  tail = kDroppedLine + tail.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  platform::WriteFileAtomically(platform::ResolveGamePath(kReportPath), tail, 0644);
}

// `whileStopping`: written even while the session's gate drops entries.
void Write(Writer writer, const char16_t* pattern, std::span<const core::FormatArg> args,
           bool whileStopping = false) {
  const std::string text = FormatText(pattern, args);

  std::lock_guard<std::mutex> lock(g_mutex);
  bool& bannerDue = writer == Writer::kApplication ? g_applicationBannerDue : g_sessionBannerDue;
  std::string body;
  if (whileStopping || !StopRequested()) {
    if (writer == Writer::kApplication) {
      body += "Mesg:\t --";
      body += kLineEnd;
      AppendWithCrLf(body, text);
    } else {
      AppendWithCrLf(body, text);
      body += kLineEnd;
    }
  }
  // A runaway (a retry that fails the same way again and again) adds one count, not a line.
  // The caller's text is compared as given, so "a\nb" and "a\r\nb" stay two entries.
  std::string key = writer == Writer::kApplication ? "A" : "S";
  key += text;
  if (!bannerDue && !body.empty() && key == g_lastEntry) {
    ++g_repeats;
    return;
  }

  platform::File* file = OpenReport();
  if (file == nullptr) return;
  std::string entry;
  if (g_repeats > 0) entry = RepeatLine(g_repeats);
  if (bannerDue) {
    entry += Banner();
    bannerDue = false;
  }
  entry += body;
  // One write per entry: with O_APPEND even other processes cannot split it.
  if (!entry.empty() && file->WriteAll(entry.data(), entry.size())) {
    g_repeats = 0;
    if (!body.empty()) g_lastEntry = std::move(key);
  }
  if (ReportGrown(*file, entry.size())) TrimReport(*file);
}

// Writes the count of the last entry's repeats.
void FlushRepeats() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_repeats == 0) return;
  platform::File* file = OpenReport();
  const std::string line = RepeatLine(g_repeats);
  if (file != nullptr && file->WriteAll(line.data(), line.size())) g_repeats = 0;
}

// Writes it when the process ends, also without static destructors (platform::EndProcess).
struct RepeatFlush {
  RepeatFlush() { platform::SetBeforeProcessEnd(&FlushRepeats); }
  ~RepeatFlush() { FlushRepeats(); }
} g_repeatFlush;

}  // namespace

void WriteReportV(const char16_t* pattern, std::span<const core::FormatArg> args) {
  Write(Writer::kApplication, pattern, args);
}

void WriteSessionReportV(const char16_t* pattern, std::span<const core::FormatArg> args) {
  Write(Writer::kSession, pattern, args);
}

void WriteSessionReportWhileStoppingV(const char16_t* pattern,
                                      std::span<const core::FormatArg> args) {
  Write(Writer::kSession, pattern, args, true);
}

void DeleteOversizedReport() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  const platform::PathInfo info = platform::GetPathInfo(kReportPath);
  if (info.kind == platform::PathKind::kFile && info.size > kMaxKeptReportBytes) {
    platform::RemoveFile(kReportPath);
    g_report.Close();
    g_reportIdentity = {};
  }
}

SessionStopGate::SessionStopGate(const core::SessionControl& control)
    : m_previous(g_stoppingSession.exchange(&control, std::memory_order_acq_rel)) {}

SessionStopGate::~SessionStopGate() {
  g_stoppingSession.store(m_previous, std::memory_order_release);
}

void SetLocalTimeSource(LocalTimeSource source) {
  g_timeSource.store(source, std::memory_order_release);
}

void ResetBannersForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_applicationBannerDue = true;
  g_sessionBannerDue = true;
  g_lastEntry.clear();
  g_repeats = 0;
}

}  // namespace report

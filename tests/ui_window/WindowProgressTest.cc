// The main window of the built Launcher.exe during a throttled download from nginx: its status
// line, as assistive software reads it, names the file and after it the update's bytes so far
// and in all, its speed and time left; the figures agree with what nginx's log says it sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>

#include "app/LauncherMod.h"
#include "tests/ui_window/WindowFixture.h"

namespace ui_window_test {
namespace {

// Each response's pace; several at once make the update's.
constexpr uint64_t kBytesPerSecond = 48 * 1024;
// Packages as large as their files: the listed sizes are what the server sends.
constexpr int kExtraFiles = 24;
constexpr size_t kExtraFileSize = 160 * 1024;

double TextBytes(const std::string& number, const std::string& unit) {
  double value = std::stod(number);
  for (const char* u : {"B", "KB", "MB", "GB"}) {
    if (unit == u) return value;
    value *= 1024;
  }
  return -1;
}

struct StatusFigures {
  std::string name;
  double received = 0, planned = 0;
};

// The status line with figures: "Download:<file>  1.2 MB / 3.4 MB  640.0 KB/s  0:03 left".
std::optional<StatusFigures> ReadStatus(const AccessibleSnapshot& snapshot) {
  static const std::regex kLine(
      R"(^(Download:\S+)  ([\d.]+) (B|KB|MB|GB) / ([\d.]+) (B|KB|MB|GB)  [\d.]+ (B|KB|MB)/s  \d+:\d\d left$)");
  for (const AccessibleItem& item : snapshot.items()) {
    std::smatch m;
    if (item.role != "status" || !std::regex_match(item.name, m, kLine)) continue;
    return StatusFigures{m[1], TextBytes(m[2], m[3]), TextBytes(m[4], m[5])};
  }
  return std::nullopt;
}

class WindowProgressTest : public WindowFixture {};

TEST_F(WindowProgressTest, StatusLineShowsTheUpdatesFiguresAfterTheFileName) {
  AddExtraFiles(kExtraFiles, kExtraFileSize, /*incompressible=*/true);
  PrepareGame(kBytesPerSecond);
  StartLauncher();

  // Read once a good part has arrived, so both figures are well past their first values.
  const double extraBytes = static_cast<double>(kExtraFiles) * kExtraFileSize;
  uint64_t sentBefore = 0;
  const AccessibleSnapshot during = WaitAccessible([&](const AccessibleSnapshot& snapshot) {
    sentBefore = http_.BodyBytesSent();
    const std::optional<StatusFigures> figures = ReadStatus(snapshot);
    return figures && figures->received > extraBytes / 4;
  });
  const uint64_t sentAfter = http_.BodyBytesSent();
  const std::optional<StatusFigures> figures = ReadStatus(during);
  ASSERT_TRUE(figures) << during.Describe() << Report();
  const Picture shot = Screenshot("downloading");
  ASSERT_TRUE(shot.Ok());
  const std::string kept = KeepScreenshot("downloading");

  const AccessibleSnapshot done = WaitAccessible(
      [](const AccessibleSnapshot& snapshot) { return snapshot.Find("button", "Play").enabled; });
  ASSERT_TRUE(done.Find("button", "Play").enabled) << done.Describe() << Report();
  // nginx logs a response once it has ended; by then the session has all of them.
  const uint64_t sentInAll = http_.BodyBytesSent();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));

  // In all: the update's packages, which are nearly all nginx sent (the lists are small).
  EXPECT_GE(figures->planned, 0.9 * static_cast<double>(sentInAll)) << kept;
  EXPECT_LE(figures->planned, 1.1 * static_cast<double>(sentInAll)) << kept;
  // So far: at least what nginx had logged as sent whole before the line was read, less the
  // lists, and at most what it had sent by then with the responses still in flight (their
  // bytes are logged when they end; the pool may have as many in flight as it has connections,
  // which it grows while the link is slow).
  const double inFlight = static_cast<double>(std::min(kExtraFiles, app::kMaxConnections));
  EXPECT_GE(figures->received, 0.9 * static_cast<double>(sentBefore) - 64 * 1024) << kept;
  EXPECT_LE(figures->received, static_cast<double>(sentAfter) + inFlight * kExtraFileSize) << kept;
  EXPECT_LE(figures->received, figures->planned) << kept;
  // The status after the session is the completion's, without figures.
  for (const AccessibleItem& item : done.items()) {
    if (item.role != "status") continue;
    EXPECT_EQ(item.name.find(" left"), std::string::npos) << item.name;
  }
}

}  // namespace
}  // namespace ui_window_test

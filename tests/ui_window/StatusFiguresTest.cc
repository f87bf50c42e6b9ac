// The figures after the status line's file name: shown only while a planned update's files
// arrive, taken away by any other status and by a new session's phase, with the speed and time
// left once two readings span some time.
#include "ui/StatusFigures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ui {
namespace {

using N = patch::PatchNotification;
using std::chrono::seconds;

TEST(StatusFiguresTest, ShownWhileAPlannedUpdatesFilesArrive) {
  const N planned = N::UpdatePlanned(40960, 4);
  const N started = N::FileStarted(u"Download:a", 100);
  struct Row {
    const char* what;
    std::vector<N> posts;
    std::string shown;
  } rows[] = {
      {"a file of the plan", {planned, started}, "0 B / 40.0 KB"},
      {"bytes received", {planned, started, N::UpdateReceived(10240, 1)}, "10.0 KB / 40.0 KB"},
      {"a file before any plan (a list)", {started}, ""},
      {"a retry wait", {planned, started, N::RetryWait(u"waiting ... |")}, ""},
      {"a notice", {planned, started, N::Status(u"note", patch::kStatusAlert)}, ""},
      {"the next session's phase", {planned, started, N::Phase(u"Checking", 0), started}, ""},
      {"the next file", {planned, started, N::Received(50), started}, "0 B / 40.0 KB"},
  };
  for (const Row& row : rows) {
    StatusFigures figures;
    for (const N& n : row.posts) figures.Apply(n);
    figures.Refresh(StatusFigures::Clock::now());
    EXPECT_EQ(figures.Text(), row.shown) << row.what;
  }
}

TEST(StatusFiguresTest, SpeedAndTimeLeftFromTwoReadings) {
  StatusFigures figures;
  const StatusFigures::Clock::time_point start{};
  figures.Apply(N::UpdatePlanned(40960, 4));
  figures.Apply(N::FileStarted(u"Download:a", 100));
  figures.Apply(N::UpdateReceived(10240, 1));
  EXPECT_TRUE(figures.Refresh(start + seconds(10)));
  figures.Apply(N::UpdateReceived(20480, 2));
  // Too soon after the last change: the figures stay readable.
  EXPECT_FALSE(figures.Refresh(start + seconds(10) + StatusFigures::kRefreshInterval / 2));
  EXPECT_TRUE(figures.Refresh(start + seconds(11)));
  EXPECT_EQ(figures.Text(), "20.0 KB / 40.0 KB  10.0 KB/s  0:02 left");
}

}  // namespace
}  // namespace ui

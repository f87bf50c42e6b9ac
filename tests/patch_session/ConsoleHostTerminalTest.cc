// The console host on a terminal: one line redrawn with both bars and the status text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "patch/ConsoleHost.h"

namespace patch {
namespace {

using N = PatchNotification;

TEST(ConsoleHostTerminalTest, RedrawsOneLineWithBothBarsAndTheStatus) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  {
    ConsoleHost host(out, true);
    host.Post(N::Status(u"Checking file: a", kStatusGrey));
    host.Post(N::Range(kFileBar, 200));
    host.Post(N::Progress(kFileBar, 100));
    host.Post(N::Range(kOverallBar, 4));
    host.Post(N::Progress(kOverallBar, 9));  // past the range: full
    EXPECT_EQ(host.Pump(std::chrono::milliseconds(100)), 5u);
    host.Post(N::Status(std::u16string(200, u'x'), kStatusBlack));
    host.Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(host.Pump(std::chrono::milliseconds(1)), 0u);  // nothing new: no redraw
    host.Finish();
    host.Finish();
  }
  fclose(out);
  const std::string bars = "[##########----------]  50% [####################] 100% ";
  const std::string first = "\r\033[K" + bars + "Checking file: a";
  const std::string second =
      "\r\033[K" + bars + std::string(ConsoleHost::kTerminalWidth - bars.size(), 'x') + "\n";
  EXPECT_EQ(std::string(text, size), first + second);
  free(text);
}

}  // namespace
}  // namespace patch

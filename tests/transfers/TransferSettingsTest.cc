// The settings that tune the transfers: the "LauncherMod.ini" keys and the launcher's options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherMod.h"
#include "launcher/LauncherOptions.h"

namespace {

TEST(TransferSettings, LauncherModKeys) {
  struct Case {
    const char* text;
    int maxTransfers;
    int maxRecvSpeed;
  };
  const Case cases[] = {
      {"", 100, 0},
      {"OPT_MAX_TRANSFERS=3\r\nOPT_MAX_RECV_SPEED = 1048576\r\n", 3, 1048576},
      {"OPT_MAX_TRANSFERS=0\r\n", 1, 0},
      {"OPT_MAX_TRANSFERS=99\r\n", 99, 0},
      {"OPT_MAX_TRANSFERS=101\r\n", 100, 0},
      {"OPT_MAX_TRANSFERS=x\r\n", 1, 0},
      {"OPT_MAX_RECV_SPEED=-5\r\n", 100, 0},
      {"#OPT_MAX_TRANSFERS=2\r\nOPT_TIMEOUT=5\r\n", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    app::LauncherModSettings settings = app::DefaultLauncherMod();
    app::ParseLauncherMod(c.text, &settings);
    EXPECT_EQ(settings.maxTransfers, c.maxTransfers);
    EXPECT_EQ(settings.maxRecvSpeed, c.maxRecvSpeed);
  }
}

TEST(TransferSettings, Options) {
  struct Case {
    std::vector<std::string> arguments;
    int maxTransfers;  // as parsed, when valid
    int64_t limitRate;
    std::string error;  // the start of the error, empty when valid
  };
  const Case cases[] = {
      {{}, 0, -1, ""},
      {{"--max-transfers", "1"}, 1, -1, ""},
      {{"--max-transfers=32", "-f"}, 32, -1, ""},
      {{"--limit-rate", "0"}, 0, 0, ""},
      {{"--limit-rate", "500k"}, 0, 512000, ""},
      {{"--limit-rate=2M"}, 0, 2097152, ""},
      {{"--limit-rate", "1024K", "--max-transfers", "3"}, 3, 1048576, ""},
      {{"--limit-rate", "1024m"}, 0, int64_t{1} << 30, ""},
      {{"--max-transfers", "0"}, 0, -1, "--max-transfers takes a count from 1 to 100"},
      {{"--max-transfers", "100"}, 100, -1, ""},
      {{"--max-transfers", "101"}, 0, -1, "--max-transfers takes"},
      {{"--max-transfers", "2x"}, 0, -1, "--max-transfers takes"},
      {{"--max-transfers"}, 0, -1, "--max-transfers needs a value"},
      {{"--limit-rate", "1.5M"}, 0, -1, "--limit-rate takes"},
      {{"--limit-rate", "-1"}, 0, -1, "--limit-rate takes"},
      {{"--limit-rate", "k"}, 0, -1, "--limit-rate takes"},
      {{"--limit-rate", "2G"}, 0, -1, "--limit-rate takes"},
      {{"--limit-rate", "1025M"}, 0, -1, "--limit-rate takes"},
      {{"--limit-rate", "99999999999999999999"}, 0, -1, "--limit-rate takes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const launcher::LauncherOptions options = launcher::ParseLauncherOptions(c.arguments);
    EXPECT_EQ(options.error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(options.error.empty(), c.error.empty()) << options.error;
    if (!c.error.empty()) continue;
    EXPECT_EQ(options.maxTransfers, c.maxTransfers);
    EXPECT_EQ(options.limitRate, c.limitRate);
  }
}

}  // namespace

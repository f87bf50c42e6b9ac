// The login decision over the addresses the login page can reach, and the Steam login
// addresses with their length limit.
#include <gtest/gtest.h>

#include <string>

#include "ui/login/LoginAddress.h"
#include "ui/login/LoginDecision.h"

namespace ui::login {
namespace {

// Runs the login decision and the two address builders on fixed input, with no window or network.
// The decision table pairs an address with the step and code it must give; the builder tests
// compare whole addresses, so parameter order counts too. The 64 characters here are all
// different, so a code cut at the wrong place cannot compare equal.
const std::string k64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
const std::string kLauncher = "https://login.example/content_only_launcher?code=";

struct DecisionCase {
  const char* name;
  std::string address;
  LoginStepKind kind;
  std::string code;
};

// The marker content_only_launcher outranks social_connect/success even when no whole code
// follows, which gives kNone instead of a social step. The code may stand before or after the
// marker, but social_connect/success counts only ahead of the first question mark.
TEST(LoginDecisionTest, Table) {
  const DecisionCase cases[] = {
      {"64 characters start", kLauncher + k64, LoginStepKind::kStartGame, k64},
      {"63 characters nothing", kLauncher + k64.substr(1), LoginStepKind::kNone, ""},
      {"70 characters first 64", kLauncher + k64 + "&s=12", LoginStepKind::kStartGame, k64},
      {"no code=", "https://x/content_only_launcher?token=" + k64, LoginStepKind::kNone, ""},
      {"code= before the marker", "https://x/?code=" + k64 + "/content_only_launcher",
       LoginStepKind::kStartGame, k64},
      {"code without the marker", "https://x/done?code=" + k64, LoginStepKind::kNone, ""},
      {"marker wins over social", kLauncher + k64 + "&social_connect/success",
       LoginStepKind::kStartGame, k64},
      {"short code with social", "https://x/social_connect/success/content_only_launcher",
       LoginStepKind::kNone, ""},
      {"social before ?", "https://x/social_connect/success?a=1", LoginStepKind::kSocialConnect,
       ""},
      {"social without ?", "https://x/auth/social_connect/success", LoginStepKind::kSocialConnect,
       ""},
      {"social inside the query", "https://x/page?next=social_connect/success",
       LoginStepKind::kNone, ""},
      {"social after a second ?", "https://x/p?a=1?social_connect/success", LoginStepKind::kNone,
       ""},
      {"empty", "", LoginStepKind::kNone, ""},
  };
  for (const DecisionCase& c : cases) {
    const LoginStep step = DecideLogin(c.address);
    EXPECT_EQ(step.kind, c.kind) << c.name;
    EXPECT_EQ(std::string(step.code), c.code) << c.name;
  }
}

// The id is 2^64-1, which read as a signed 64-bit number is -1. A refused build turns into the
// text "refused", so it fails as a plain mismatch.
TEST(LoginAddressTest, SteamLoginPageShowsTheIdSigned) {
  const SteamIdentity identity{18446744073709551615ull, 480, "14000000AB"};
  EXPECT_EQ(BuildSteamLoginAddress("http://h/steam", identity).value_or("refused"),
            "http://h/steam?steam_appid=480&steam_id=-1&steam_session_ticket=14000000AB"
            "&theme=kt&utm_source=steam&utm_campaign=mrgus&utm_medium=launcher");
}

// The app id 4294967295 would show as -1 if printed as a signed 32-bit number. The space in the
// ticket and the & in the redirect address must come through without percent-encoding.
TEST(LoginAddressTest, SocialConnectShowsTheIdUnsignedAndValuesAsTheyAre) {
  const SteamIdentity identity{76561198000000000ull, 4294967295u, "t k"};
  EXPECT_EQ(BuildSocialConnectAddress("http://h/authorize", "cid", "http://r/cb?x=1&y", identity)
                .value_or("refused"),
            "http://h/authorize?response_type=code&client_id=cid&state=xyz"
            "&redirect_uri=http://r/cb?x=1&y&steam_appid=4294967295&steam_id=76561198000000000"
            "&steam_session_ticket=t k");
}

TEST(LoginAddressTest, LongestAddressKeptOneMoreRefused) {
  // This is the whole address with an empty ticket, so its size is what the ticket has to share
  // the limit with. It must match the builder's text exactly, or the ticket below misses the
  // limit.
  const std::string fixed =
      "http://h?steam_appid=1&steam_id=2&steam_session_ticket=&theme=kt&utm_source=steam"
      "&utm_campaign=mrgus&utm_medium=launcher";
  SteamIdentity identity{2, 1, std::string(kMaxLoginAddressLength - fixed.size(), 'T')};
  const std::optional<std::string> longest = BuildSteamLoginAddress("http://h", identity);
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->size(), kMaxLoginAddressLength);
  // One character past the limit must give no address at all, not a shortened one.
  identity.ticket.push_back('T');
  EXPECT_FALSE(BuildSteamLoginAddress("http://h", identity));
  EXPECT_FALSE(BuildSocialConnectAddress(std::string(3000, 'a'), "c", "r", {1, 2, "t"}));
}

}  // namespace
}  // namespace ui::login

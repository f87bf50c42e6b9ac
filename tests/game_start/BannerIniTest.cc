/*
 * Checks how banner text is turned into page addresses and where that text is loaded from. Parsing
 * starts from the built-in addresses, which come from the deployment settings, and replaces those
 * for which the text has a word. Loading takes a file name made from the data centre number, finds
 * the file in any letter case, and falls back to the built-ins with a message box when it is
 * missing. Deployment settings are shared by the process, so the test that changes them puts them
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/BannerIni.h"
#include "core/Deployment.h"
#include "tests/app_strings/RecordingMessageBoxHost.h"
#include "tests/support/TempFolder.h"

namespace app {
namespace {

using testing_support::RecordingMessageBoxHost;
using testing_support::TempFolder;

TEST(BannerIni, WordsGoToTheirFields) {
  const PageAddresses builtIn = DefaultPageAddresses();
  const std::string longWord(kMaxBannerWordBytes, 'w');
  // Words count by position: the 2nd is the notice, the 4th the page and the 6th the Steam page,
  // while the words between are labels. No row changes communityUrl. In the last row the 4th word
  // is one byte too long, so the 6th, s, is not taken either.
  const struct {
    const char* name;
    std::string text;
    PageAddresses expected;
  } cases[] = {
      {"three lines of label and address",
       "notice http://n.example\r\nmain https://p.example/a?b=1\r\nsteam https://s.example\r\n",
       {"https://p.example/a?b=1", "https://s.example", builtIn.communityUrl, "http://n.example"}},
      {"any blanks, tabs and line breaks separate words",
       "a\tn1\n\n  b p1 c\r\ns1 extra words",
       {"p1", "s1", builtIn.communityUrl, "n1"}},
      {"four words: the Steam page stays built in",
       "a n1 b p1",
       {"p1", builtIn.steamPageUrl, builtIn.communityUrl, "n1"}},
      {"three words: both pages stay built in",
       "a n1 b",
       {builtIn.pageUrl, builtIn.steamPageUrl, builtIn.communityUrl, "n1"}},
      {"empty file", "", builtIn},
      {"a word of the longest length is taken",
       "a n b " + longWord + " c s",
       {longWord, "s", builtIn.communityUrl, "n"}},
      {"a longer word ends the reading",
       "a n b " + longWord + "w c s",
       {builtIn.pageUrl, builtIn.steamPageUrl, builtIn.communityUrl, "n"}},
  };
  for (const auto& c : cases) {
    PageAddresses addresses = DefaultPageAddresses();
    ParseBannerIni(c.text, &addresses);
    EXPECT_EQ(addresses.pageUrl, c.expected.pageUrl) << c.name;
    EXPECT_EQ(addresses.steamPageUrl, c.expected.steamPageUrl) << c.name;
    EXPECT_EQ(addresses.communityUrl, c.expected.communityUrl) << c.name;
    EXPECT_EQ(addresses.noticeUrl, c.expected.noticeUrl) << c.name;
  }
}

TEST(BannerIni, BuiltInsComeFromTheDeployment) {
  const core::DeploymentSettings saved = core::Deployment();
  core::DeploymentSettings settings = saved;
  core::ApplyDeploymentOverrides(
      "noticePage=https://a.example/n\nsteamNoticePage=https://a.example/s\n"
      "communityPage=https://a.example/c\n",
      &settings);
  core::SetDeployment(settings);
  // Taken while the changed settings are active; they are restored before the checks, so a failed
  // check cannot leave them behind for other tests.
  const PageAddresses addresses = DefaultPageAddresses();
  core::SetDeployment(saved);
  EXPECT_EQ(addresses.pageUrl, "https://a.example/n");
  EXPECT_EQ(addresses.steamPageUrl, "https://a.example/s");
  EXPECT_EQ(addresses.communityUrl, "https://a.example/c");
  EXPECT_EQ(addresses.noticeUrl, "");
}

TEST(BannerIni, FileNamedByTheDataCentreAndFoundInAnyCase) {
  // The number 0 gives the plain name; 3 and -1 are appended after an underscore.
  EXPECT_EQ(BannerIniPath(0), ".\\Banner.ini");
  EXPECT_EQ(BannerIniPath(3), ".\\Banner_3.ini");
  EXPECT_EQ(BannerIniPath(-1), ".\\Banner_-1.ini");

  TempFolder temp;
  temp.Write("BANNER_2.INI", "a n b p c s\n");
  RecordingMessageBoxHost boxes;
  PageAddresses addresses;
  EXPECT_TRUE(LoadBannerIni(BannerIniPath(2), &addresses));
  EXPECT_EQ(addresses.pageUrl, "p");
  EXPECT_EQ(addresses.steamPageUrl, "s");
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(BannerIni, MissingFileShowsTheBoxAndKeepsTheBuiltIns) {
  TempFolder temp;
  temp.Write("Banner.ini", "a n b p c s\n");  // another data centre's file is not used
  RecordingMessageBoxHost boxes;
  // Filled with old so that the checks show the failed load resets all four fields instead of
  // leaving the caller's values.
  PageAddresses addresses{"old", "old", "old", "old"};
  EXPECT_FALSE(LoadBannerIni(BannerIniPath(4), &addresses));
  const PageAddresses builtIn = DefaultPageAddresses();
  EXPECT_EQ(addresses.pageUrl, builtIn.pageUrl);
  EXPECT_EQ(addresses.steamPageUrl, builtIn.steamPageUrl);
  EXPECT_EQ(addresses.communityUrl, builtIn.communityUrl);
  EXPECT_EQ(addresses.noticeUrl, "");
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, ".\\Banner_4.ini not found");
  EXPECT_EQ(shown[0].caption, "error..");
  EXPECT_EQ(shown[0].buttons, platform::MessageButtons::kOk);
}

}  // namespace
}  // namespace app

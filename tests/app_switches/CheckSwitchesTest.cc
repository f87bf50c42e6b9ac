// The account and check switches, searched in the whole command line as plain substrings, and
// the protocol address's acceptance.
#include "app/CheckSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProtocolName.h"
#include "app/SwitchWords.h"

namespace app {
namespace {

// The rows fill CheckSwitches by position, three texts and then five flags, so reordering its
// members would change what every filled row means.
TEST(CheckSwitchesTest, Table) {
  struct Case {
    const char* line;
    CheckSwitches want;
  };
  // "-f" sets two flags, and the folder name "my-folder" sets them too because it contains "-f".
  // An address beats "-a": "bob/pw" replaces alice, but a lone "pw" is only a password, so alice
  // stays. The third part counts only as lower-case "sociallogin". An address that opens the line
  // yields nothing, nor does one spelled in capitals.
  const Case cases[] = {
      {"Launcher.exe", {}},
      {"Launcher.exe --headless", {}},
      {"Launcher.exe -a alice -p secret -l inst",
       {"alice", "secret", "inst", false, false, false, false, false}},
      {"Launcher.exe -a alice", {"alice", "", "", false, false, false, false, false}},
      {"Launcher.exe -f", {"", "", "", true, true, false, false, false}},
      {"/games/my-folder/Launcher.exe", {"", "", "", true, true, false, false, false}},
      {"Launcher.exe -q", {"", "", "", false, false, true, false, false}},
      {"Launcher.exe -checkdetail", {"", "", "", true, false, false, false, false}},
      {"Launcher.exe -g", {"", "", "", false, false, false, true, true}},
      {"Launcher.exe CorvaneTSM:bob/pw -a alice",
       {"bob", "pw", "", false, false, false, false, false}},
      {"Launcher.exe CorvaneTSM:pw -a alice",
       {"alice", "pw", "", false, false, false, false, false}},
      {"Launcher.exe CorvaneTSM:bob/pw/sociallogin",
       {"bob", "pw", "", false, false, false, true, true}},
      {"Launcher.exe CorvaneTSM:bob/pw/SocialLogin",
       {"bob", "pw", "", false, false, false, false, false}},
      {"CorvaneTSM:bob/pw", {}},
      {"Launcher.exe corvanetsm:bob/pw", {"bob", "pw", "", false, false, false, false, false}},
      {"corvanetsm:x Launcher.exe CORVANETSM:bob/pw", {}},
  };
  for (const Case& c : cases) {
    const CheckSwitches got = ParseCheckSwitches(c.line);
    // Members are compared one by one, so a member added to CheckSwitches stays unchecked until it
    // gets a line here.
    EXPECT_EQ(got.account, c.want.account) << c.line;
    EXPECT_EQ(got.password, c.want.password) << c.line;
    EXPECT_EQ(got.launchType, c.want.launchType) << c.line;
    EXPECT_EQ(got.packCheck, c.want.packCheck) << c.line;
    EXPECT_EQ(got.fullCheck, c.want.fullCheck) << c.line;
    EXPECT_EQ(got.quickCheck, c.want.quickCheck) << c.line;
    EXPECT_EQ(got.socialLogin, c.want.socialLogin) << c.line;
    EXPECT_EQ(got.startGame, c.want.startGame) << c.line;
  }
}

TEST(ProtocolAddressTest, ArgumentsNoAccountNeedsAreRefused) {
  struct Case {
    // A std::string, because the two length rows are built at run time and a plain pointer to them
    // would dangle.
    std::string line;
    bool refused;
  };
  // Only the address argument is judged, up to the next blank. After the colon 512 characters pass
  // and 513 don't. Shell characters, quotes, control bytes and bytes from 0x80 up are refused.
  const Case cases[] = {
      {"Launcher.exe", false},
      {"Launcher.exe -a alice -p a;b", false},  // no address: the switches are the player's own
      {"Launcher.exe corvanetsm:bob/pw/sociallogin", false},
      {"Launcher.exe CorvaneTSM:bob.smith@example/p%40ss_-~+=,:", false},
      {"Launcher.exe corvanetsm:bob/pw -f", false},  // the argument ends at the blank
      {"Launcher.exe corvanetsm:" + std::string(512, 'a'), false},
      {"Launcher.exe corvanetsm:" + std::string(513, 'a'), true},
      {"Launcher.exe corvanetsm:bob/$(reboot)", true},
      {"Launcher.exe corvanetsm:bob/`id`", true},
      {"Launcher.exe corvanetsm:bob/pw;ls", true},
      {"Launcher.exe corvanetsm:bob/pw|sh", true},
      {"Launcher.exe corvanetsm:bob/\"pw\"", true},
      {"Launcher.exe corvanetsm:bob/pw\x1b[2J", true},
      {"Launcher.exe corvanetsm:bob/p\xc3\xa9", true},
  };
  for (const Case& c : cases) {
    // An empty problem text means accepted, hence the negation.
    EXPECT_EQ(!ProtocolAddressProblem(c.line).empty(), c.refused) << c.line;
  }
}

// Every word a player may type is known; anything else is refused with its own words.
TEST(SwitchWordsTest, UnknownWordsAreRefused) {
  struct Case {
    std::vector<std::string> words;
    const char* problem;  // "" when accepted
  };
  // Unlike the substring search of ParseCheckSwitches, words must match whole and in exact case,
  // so "-fq" and "-F" are refused. "-a", "-p" and "-l" take the next word unexamined, which is why
  // "-x y" passes after "-p"; as the last word they lack a value. An address must begin its word.
  const Case cases[] = {
      {{}, ""},
      {{"-f", "-q", "-checkdetail", "-g", "-url", "-noreborn", "-steam"}, ""},
      {{"-a", "alice", "-p", "-x y", "-l", "inst"}, ""},  // a value may look like anything
      {{"corvanetsm:bob/pw"}, ""},
      {{"CorvaneTSM:bob/pw/sociallogin", "-f"}, ""},
      {{"help"}, "unknown switch help"},
      {{"-x"}, "unknown switch -x"},
      {{"-F"}, "unknown switch -F"},
      {{"-f", "notes.txt"}, "unknown switch notes.txt"},
      {{"-fq"}, "unknown switch -fq"},
      {{"x-corvanetsm:bob/pw"}, "unknown switch x-corvanetsm:bob/pw"},
      {{"-l"}, "-l needs a value"},
      {{"-g", "-a"}, "-a needs a value"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Brackets show the word borders in a failure message: "-x y" is one word, not two.
    for (const std::string& word : c.words) joined += " [" + word + "]";
    EXPECT_EQ(SwitchWordProblem(c.words), c.problem) << joined;
  }
}

}  // namespace
}  // namespace app

/*
 * Checks the list of game servers from its text to the one address written for the game. Parsing
 * puts the built-in server at entry 0 and adds the valid lines after it; an id is the number of
 * the counted line, so it can run ahead of the index. Drawing leaves out the built-in server when
 * there are others, and the write step replaces connect.ini with the drawn address. The list must
 * be loaded or parsed before a draw, and an UpgradeClient.bin in the folder stops both loading and
 * writing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ConnectServers.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "tests/support/TempFolder.h"

namespace app {
namespace {

using testing_support::TempFolder;

// A narrow-text copy of a server entry, so expected rows can be plain literals compared field by
// field.
struct Entry {
  int32_t id;
  std::string name;
  std::string address;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.id << ", \"" << e.name << "\", \"" << e.address << "\"}";
}

std::string BuiltInAddress() {
  return core::Deployment().loginHost + ",6543";
}

// The entries after the built-in one, which is checked on the way.
std::vector<Entry> FileEntries(const ConnectServers& servers) {
  std::vector<Entry> entries;
  EXPECT_GE(servers.Count(), 1);
  // The expectation above does not stop the function, so this return keeps servers[0] from being
  // read on an empty list.
  if (servers.Count() < 1) return entries;
  EXPECT_EQ(
      (Entry{servers[0].id, core::ToNarrow(servers[0].name), core::ToNarrow(servers[0].address)}),
      (Entry{0, "Default", BuiltInAddress()}));
  for (int32_t i = 1; i < servers.Count(); ++i) {
    entries.push_back(
        {servers[i].id, core::ToNarrow(servers[i].name), core::ToNarrow(servers[i].address)});
  }
  return entries;
}

TEST(ConnectServers, LinesOfConnectsIni) {
  const std::string longLine = "far=" + std::string(596, 'a') + "\n";  // 600 characters
  const struct {
    const char* name;
    std::string text;
    std::vector<Entry> expected;
  } cases[] = {
      {"two servers, CR LF",
       "one=a.example,6543\r\ntwo=b.example,7000\r\n",
       {{1, "one", "a.example,6543"}, {2, "two", "b.example,7000"}}},
      {"last line without a line end", "one=a.example,1", {{1, "one", "a.example,1"}}},
      {"// anywhere and # first are comments, and do not count",
       "# x=y\nA=h1,1 // note\nB=http://h2\nC=h3,3\n",
       {{1, "C", "h3,3"}}},
      {"# later in the line is no comment", "A=h#1,1\n", {{1, "A", "h#1,1"}}},
      {"leading = skipped: the whole text is the name, no entry, but it counts",
       "=h1,1\nB=h2,2\n",
       {{2, "B", "h2,2"}}},
      {"leading = signs skipped before a name", "==A=h1,1\n", {{1, "A", "h1,1"}}},
      {"two = signs: the second belongs to the address", "A=h=1,1\n", {{1, "A", "h=1,1"}}},
      {"a line ending right after = counts, no entry", "A=\nB=h2,2\n", {{2, "B", "h2,2"}}},
      {"a line without = counts, no entry", "just a name\nB=h2,2\n", {{2, "B", "h2,2"}}},
      {"a tab ends the address", "A=h1,1\tignored=x\n", {{1, "A", "h1,1"}}},
      {"a tab right after = leaves no address", "A=\th1,1\nB=h2,2\n", {{2, "B", "h2,2"}}},
      {"blanks are kept", " A = h1, 1 \n", {{1, " A ", " h1, 1 "}}},
      {"empty lines do not count", "\n\r\n\nA=h1,1\n", {{1, "A", "h1,1"}}},
      {"a 600-character line goes on as a new line",
       longLine + "B=h2,2\n",
       {{1, "far", std::string(515, 'a')}, {3, "B", "h2,2"}}},
      {"a continued piece with = is an entry of its own",
       "x=" + std::string(517, 'a') + "tail=h9,9\n",
       {{1, "x", std::string(517, 'a')}, {2, "tail", "h9,9"}}},
      {"nothing valid", "# only\n// comments\n=\n", {}},
  };
  for (const auto& c : cases) {
    ConnectServers servers;
    servers.ParseServerList(c.text);
    EXPECT_EQ(FileEntries(servers), c.expected) << c.name;
  }
}

TEST(ConnectServers, DrawNeverTakesTheBuiltInWhenTheFileGaveServers) {
  // The rows fit the remainder of random by count, with 0 raised to 1 once there is more than one
  // entry: 3 entries and random 5 give 2, random 3 gives 0 and so 1. An empty list gives -1.
  const struct {
    int32_t count;
    uint32_t random;
    int32_t expected;
  } cases[] = {
      {0, 5, -1}, {1, 0, 0}, {1, 7, 0}, {2, 0, 1},           {2, 1, 1},
      {3, 3, 1},  {3, 5, 2}, {3, 4, 1}, {4, 0xFFFFFFFFu, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectServers::DrawIndex(c.count, c.random), c.expected)
        << c.count << " entries, random " << c.random;
  }
}

TEST(ConnectServers, ConnectIniGetsTheDrawnServer) {
  const struct {
    const char* name;
    const char* connects;  // nullptr: no connects.ini
    std::vector<std::string> allowed;
  } cases[] = {
      {"no file: the built-in server", nullptr, {BuiltInAddress()}},
      {"no valid line: the built-in server", "# a=b\n=c\n", {BuiltInAddress()}},
      {"one valid line: always that one", "# x\nonly=h1.example,1\n", {"h1.example,1"}},
      {"several: one of them", "a=h1,1\nb=h2,2\nc=h3,3\n", {"h1,1", "h2,2", "h3,3"}},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    if (c.connects) temp.Write("Connects.INI", c.connects);  // found in any letter case
    ConnectServers servers;
    servers.LoadServerList();
    // Eight values in a row go twice through the remainders of four entries, the longest list
    // here, so each of its three file servers gets drawn.
    for (uint32_t random = 0; random < 8; ++random) {
      ASSERT_TRUE(servers.WriteConnectIni(random)) << c.name;
      const std::string written = temp.Read("connect.ini");
      bool found = false;
      for (const std::string& address : c.allowed) found |= written == "Server=" + address + "\r\n";
      EXPECT_TRUE(found) << c.name << ": " << written;
    }
    EXPECT_TRUE(servers.WriteConnectIni()) << c.name;  // the random draw
  }
}

TEST(ConnectServers, ConnectIniIsReplacedWhole) {
  TempFolder temp;
  // Longer than the new text, so leftovers would show if the file were not cut. Its upper-case
  // name also shows that the file found is rewritten and no second one is made.
  temp.Write("CONNECT.ini", "Server=old.example,1\r\nmore lines of an older file\r\n");
  temp.Write("connects.ini", "a=new.example,2\n");
  ConnectServers servers;
  servers.LoadServerList();
  ASSERT_TRUE(servers.WriteConnectIni(0));
  EXPECT_EQ(temp.Read("CONNECT.ini"), "Server=new.example,2\r\n");
  EXPECT_FALSE(temp.Exists("connect.ini"));
}

TEST(ConnectServers, ServerRecordPresentLeavesListAndConnectIniAlone) {
  TempFolder temp;
  temp.Write("connects.ini", "a=h1,1\n");
  ConnectServers servers;
  servers.LoadServerList();
  ASSERT_EQ(servers.Count(), 2);

  temp.Write("upgradeclient.BIN", "record");
  // The list file now has one more server, so a count still at 2 shows that the second load left
  // the list alone.
  temp.Write("connects.ini", "a=h1,1\nb=h2,2\n");
  temp.Write("connect.ini", "Server=kept,1\r\n");
  servers.LoadServerList();
  EXPECT_EQ(servers.Count(), 2);
  EXPECT_FALSE(servers.WriteConnectIni(1));
  EXPECT_FALSE(servers.WriteConnectIni());
  EXPECT_EQ(temp.Read("connect.ini"), "Server=kept,1\r\n");
}

TEST(ConnectServers, UnwritableConnectIniIsNotAnError) {
  TempFolder temp;
  std::filesystem::create_directory(temp.path() / "connect.ini");  // cannot be opened to write
  ConnectServers servers;
  // Without connects.ini the list still has the built-in server, so the write fails on the folder
  // and not for lack of an entry.
  servers.LoadServerList();
  EXPECT_FALSE(servers.WriteConnectIni(0));
  ConnectServers empty;
  EXPECT_FALSE(empty.WriteConnectIni(0));  // never loaded: nothing to draw
}

}  // namespace
}  // namespace app

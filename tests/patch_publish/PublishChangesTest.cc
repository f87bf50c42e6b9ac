// patch-publish run again on a published tree: what it says it changed, nothing written when
// nothing changed (unless --force) or with --dry-run, and --keep removing older data
// directories but never the one version.txt names. The help of the tool and each subcommand.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/patch_publish/PublishFixture.h"

namespace patch_publish {
namespace {

namespace fs = std::filesystem;

using PublishChangesTest = PublishFixture;

// Every file below `root` with its bytes, and every folder: the tree as a launcher or an
// operator sees it.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // The map sorts the entries by relative path, because directory iterators promise no order and
  // two snapshots of the same tree must compare equal. It holds names, kinds and bytes but no file
  // times, so a file rewritten with the same bytes does not count as a change.
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // Folders get a marker in place of bytes, so adding or removing an empty folder still changes
    // the snapshot.
    tree[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  }
  return tree;
}

// The folders directly below `versionFolder`, by name. Plain files there, such as version.txt, are
// left out, so the size of the set is the number of data directories.
std::set<std::string> DataDirs(const fs::path& versionFolder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(versionFolder)) {
    if (entry.is_directory()) names.insert(entry.path().filename().string());
  }
  return names;
}

// The runs share one tree and depend on their order. The dry run comes before the real publish of
// the same change, so both must report the same counts, and the run after them finds nothing left
// to do. Three data directories then exist: from the first publish, the change and the forced run.
TEST_F(PublishChangesTest, SaysWhatChangedAndWritesNothingWithoutAChange) {
  const std::string inputs = "--game '" + game().string() + "' --out '" + root().string() +
                             "' --translate '" + translation().string() + "' --launcher '" +
                             launcher().string() + "' --delete-list '" + deleteList().string() +
                             "'";
  const ToolRun first = RunPublisher(inputs);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("added\treadme.txt\n"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find(" 0 changed, 0 removed, "), std::string::npos) << first.output;
  const fs::path versionFolder = root() / "release" / "CompressionGameData";
  const std::string firstDir = DataDir().filename().string();

  // Kept so that the first content can be put back before the --keep runs.
  const std::string readme = ReadFile(game() / "readme.txt");
  // The new readme has 16 bytes and new.txt has 3, which gives the 19 bytes expected below.
  // WriteFile sets the same fixed time as before, so the readme's date does not reveal the change.
  WriteFile(game() / "readme.txt", "a changed readme");
  WriteFile(game() / "data" / "new.txt", "new");
  struct Step {
    const char* what;
    std::string extra;
    bool writes;         // the tree changes
    const char* output;  // must appear in the output
  } steps[] = {
      {"dry run", "--dry-run", false,
       "added\tdata\\new.txt\nchanged\treadme.txt\n1 added, 1 changed, 0 removed, 19 bytes\n"
       "dry run: nothing written"},
      {"the change", "", true, "1 added, 1 changed, 0 removed, 19 bytes\npublished \""},
      {"nothing changed", "", false, "nothing changed since the published version"},
      {"nothing changed, forced", "--force", true, "0 added, 0 changed, 0 removed, 0 bytes"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = Tree(root());
    const ToolRun run = RunPublisher(inputs + " " + step.extra);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(step.output), std::string::npos) << run.output;
    // This checks both directions: a quiet run must leave the tree equal, and a writing run must
    // leave it different. The forced run reports 0 bytes and still has to change the tree.
    EXPECT_EQ(Tree(root()) != before, step.writes);
  }
  ASSERT_EQ(DataDirs(versionFolder).size(), 3u);
  const std::string newest = DataDir().filename().string();

  // An operator went back to the first version (its files and version.txt): --keep 1 keeps the
  // newest and the one version.txt names.
  WriteFile(game() / "readme.txt", readme);
  fs::remove(game() / "data" / "new.txt");
  WriteFile(versionFolder / "version.txt", "/CompressionGameData/" + firstDir + "\r\n");
  const std::set<std::string> all = DataDirs(versionFolder);
  const ToolRun dryKeep = RunPublisher(inputs + " --keep 1 --dry-run");
  ASSERT_EQ(dryKeep.exitCode, 0) << dryKeep.output;
  EXPECT_NE(dryKeep.output.find("would remove data directory\t"), std::string::npos)
      << dryKeep.output;
  // The dry run names what it would remove, but the set of directories must stay as it was.
  EXPECT_EQ(DataDirs(versionFolder), all);
  const ToolRun keep = RunPublisher(inputs + " --keep 1");
  ASSERT_EQ(keep.exitCode, 0) << keep.output;
  // The directory from the changed readme is neither the newest nor the named one, so it goes. The
  // inputs match the first version again, so no fourth directory appears.
  EXPECT_EQ(DataDirs(versionFolder), (std::set<std::string>{firstDir, newest})) << keep.output;
}

// Needs no published tree, so it is a plain TEST without the fixture. Help and version requests
// exit with 0, and unusable arguments exit with 2 and a message naming the option at fault.
TEST(PublishHelpTest, EveryCommandHasHelpAndVersion) {
  const struct {
    const char* arguments;
    int exitCode;
    const char* first;  // the output's start
  } rows[] = {
      {"--help", 0, "patch-publish: the operators' publisher"},
      {"server-record --help", 0, "Usage:\n  patch-publish server-record"},
      {"keygen --help", 0, "Usage:\n  patch-publish keygen"},
      {"resign --help", 0, "Usage:\n  patch-publish resign"},
      {"verify --help", 0, "Usage:\n  patch-publish verify"},
      {"resign --out o", 2, "patch-publish: --sign-key FILE is required"},
      {"verify --out o", 2, "patch-publish: --key PUB is required"},
      {"--game g --out o --valid-for 9", 2,
       "patch-publish: --valid-for and --next-key go with --sign-key"},
      {"--game g --out o --sign-key k --valid-for -1", 2,
       "patch-publish: --valid-for takes a number of days from 0 to 36500"},
      {"--version", 0, "patch-publish "},
      {"keygen --version", 0, "patch-publish "},
      {"--game g --out o --keep 0", 2, "patch-publish: --keep takes a number of at least 1"},
      {"--bogus", 2, "patch-publish: unknown argument '--bogus'"},
  };
  for (const auto& row : rows) {
    const ToolRun run = RunPublisher(row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments << "\n" << run.output;
    // A search from the end that may start no later than position 0 can match only there, so this
    // tests how the output starts, not whether it contains the text.
    EXPECT_EQ(run.output.rfind(row.first, 0), 0u) << row.arguments << "\n" << run.output;
  }
}

}  // namespace
}  // namespace patch_publish

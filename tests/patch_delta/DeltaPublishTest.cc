// patch-publish's deltas: made against the newest older versions only, as many as asked, none
// for a file replaced whole (no smaller than 3/4 of its package) or with --no-deltas, each
// served where the index says with the size and digest it names, and the summary of what
// players fetch. Bad delta options are refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch/DeltaIndex.h"
#include "tests/patch_publish/PublishFixture.h"

namespace patch_delta {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::ToolRun;
using patch_publish::WriteFile;

std::string Rows(int rows, int variant) {
  std::string text;
  uint32_t state = 12345;
  for (int row = 0; row < rows; ++row) {
    state = state * 1103515245u + 12345u;
    text += "row " + std::to_string(row) + " " + std::to_string(state >> 8) +
            (row == rows / 2 ? " edit " + std::to_string(variant) : "") + "\r\n";
  }
  return text;
}

class DeltaPublishTest : public patch_publish::PublishFixture {
 protected:
  ToolRun PublishVersion(const std::string& extra) {
    return patch_publish::RunPublisher("--game '" + game().string() + "' --out '" +
                                       root().string() + "' --launcher '" + launcher().string() +
                                       "' " + extra);
  }
  // Publishes `versions` versions, readme.txt edited in each; the data directory names.
  std::vector<std::string> PublishVersions(int versions, const std::string& extra,
                                           std::string* lastOutput) {
    std::vector<std::string> names;
    for (int version = 0; version < versions; ++version) {
      WriteFile(game() / "readme.txt", Rows(4000, version));
      const ToolRun run = PublishVersion(extra);
      EXPECT_EQ(run.exitCode, 0) << run.output;
      names.push_back(DataDir().filename().string());
      *lastOutput = run.output;
    }
    return names;
  }
  patch::DeltaIndex Index() const {
    patch::DeltaIndex index;
    EXPECT_EQ(patch::ParseDeltaIndex(ReadFile(DataDir() / "deltaindex.txt"), &index), "");
    return index;
  }
};

TEST_F(DeltaPublishTest, DeltasFromTheNewestOlderVersionsServedAsIndexed) {
  std::string output;
  std::vector<std::string> names = PublishVersions(4, "", &output);
  // The fifth replaces Game.bin whole: its delta would be no smaller than its package.
  std::string fresh(150000, '\0');
  uint32_t state = 99;
  for (char& c : fresh) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  WriteFile(game() / "Game.bin", fresh);
  WriteFile(game() / "readme.txt", Rows(4000, 9));
  // A new launcher comes as its package: the self-update takes nothing else.
  WriteFile(launcher(), ReadFile(launcher()) + "rebuilt");
  const ToolRun last = PublishVersion("");
  ASSERT_EQ(last.exitCode, 0) << last.output;
  const patch::DeltaIndex index = Index();
  std::vector<std::string> bases;
  for (const patch::DeltaEntry* entry : index.ForName("readme.txt")) {
    bases.push_back(entry->baseVersion);
    std::string served = "deltas/" + entry->baseVersion + "/_readme.txt";
    EXPECT_EQ(fs::file_size(DataDir() / served), entry->deltaSize);
    EXPECT_EQ(patch::Sha256Of(ReadFile(DataDir() / served)), entry->deltaDigest);
    EXPECT_LT(entry->deltaSize * 4, fs::file_size(DataDir() / "_readme.txt") * 3);
  }
  EXPECT_EQ(bases, (std::vector<std::string>{names[1], names[2], names[3]}));
  EXPECT_TRUE(index.ForName("Game.bin").empty());
  EXPECT_TRUE(index.ForName("Launcher.exe").empty());
  for (const std::string& kept : {names[3], names[2], names[1]}) {
    EXPECT_NE(last.output.find(kept + " fetch "), std::string::npos) << last.output;
  }
  EXPECT_EQ(last.output.find(names[0] + " fetch"), std::string::npos) << last.output;
  EXPECT_NE(last.output.find(", a fresh install "), std::string::npos) << last.output;
}

TEST_F(DeltaPublishTest, OptionsChooseHowManyVersionsOrNone) {
  const struct {
    const char* options;
    size_t bases;  // readme.txt's deltas in the third version
    bool indexed;  // a delta index is written
  } cases[] = {
      {"--delta-versions 1", 1, true},
      {"--delta-versions 0", 0, false},
      {"--no-deltas", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(root());
    std::string output;
    PublishVersions(3, c.options, &output);
    ASSERT_EQ(fs::exists(DataDir() / "deltaindex.txt"), c.indexed);
    if (c.indexed) {
      EXPECT_EQ(Index().ForName("readme.txt").size(), c.bases);
    }
    EXPECT_EQ(fs::exists(DataDir() / "deltas"), c.bases != 0);
  }
  const struct {
    const char* options;
    const char* message;
  } refused[] = {
      {"--no-deltas --delta-versions 2", "--no-deltas and --delta-versions exclude each other"},
      {"--delta-versions 65", "--delta-versions takes a number from 0 to 64"},
      {"--delta-versions two", "--delta-versions takes a number from 0 to 64"},
  };
  for (const auto& c : refused) {
    fs::remove_all(root());
    const ToolRun run = PublishVersion(c.options);
    EXPECT_EQ(run.exitCode, 2) << c.options;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(root())) << c.options << ": nothing written";
  }
}

}  // namespace
}  // namespace patch_delta

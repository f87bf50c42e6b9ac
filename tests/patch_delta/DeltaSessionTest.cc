// Updates made of deltas, end to end: a tree published twice by patch-publish (the second
// publish makes deltas against the first), served by nginx on 127.0.0.1 and installed by the
// engine. The update must install the published tree and fetch deltas instead of packages;
// every delta that cannot serve (missing, hostile, from another base, an index that does not
// fit the list) must fall back to the file's package with its report line and converge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Deployment.h"
#include "patch/DeltaCodec.h"
#include "patch/DeltaIndex.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_delta {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::ToolRun;
using patch_publish::WriteFile;

// Text rows of numbers, as a game's tables look: compressible, but not a repeated pattern.
std::string Table(size_t rows, uint32_t seed) {
  std::string text;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t row = 0; row < rows; ++row) {
    text += "row " + std::to_string(row) + ":";
    for (int column = 0; column < 8; ++column) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      text += " " + std::to_string(state % 100000);
    }
    text += "\r\n";
  }
  return text;
}

// The files the update changes and how; "y.bin" is replaced whole, so no delta is kept for it.
constexpr const char* kPackedTable = "data/db/items.bin";  // packed, enciphered
constexpr const char* kLooseGame = "Game.bin";             // loose, incompressible
constexpr const char* kLooseText = "readme.txt";           // loose
constexpr const char* kReplaced = "Data/DB/y.bin";         // packed
// Their list names.
constexpr const char* kPackedTableName = "data\\db\\items.bin";
constexpr const char* kLooseGameName = "Game.bin";
constexpr const char* kLooseTextName = "readme.txt";

class DeltaSessionTest : public patch_session::SessionFixture {
 public:
  void SetUp() override {
    WriteFile(game() / kPackedTable, Table(3000, 1));
    WriteFile(game() / kLooseText, Table(2000, 2));
    WriteFile(game() / kReplaced, Table(1000, 3));
    ASSERT_NO_FATAL_FAILURE(SetUpSession(true, builtLauncher_, publishArguments_));
    const patch_session::EngineRun fresh = RunEngine();
    ASSERT_TRUE(fresh.completed) << Report();
    FetchesSinceLast();

    // A row edited in place and a range inserted; bytes changed inside a program; a range
    // removed; a file replaced.
    std::string table = ReadFile(game() / kPackedTable);
    table.replace(5000, 20, "edited in place 0001");
    table.insert(60000, Table(40, 9));
    WriteFile(game() / kPackedTable, table);
    std::string program = ReadFile(game() / kLooseGame);
    for (size_t at : {100u, 70000u, 140000u}) program[at] = static_cast<char>(program[at] ^ 0x55);
    WriteFile(game() / kLooseGame, program);
    std::string text = ReadFile(game() / kLooseText);
    text.erase(20000, 3000);
    WriteFile(game() / kLooseText, text);
    WriteFile(game() / kReplaced, Table(1000, 4));
    ASSERT_NO_FATAL_FAILURE(Publish(publishArguments_));
    report::ResetBannersForTest();
    fs::remove(install() / "UpgradeErrorReport.txt");
  }

  // The game files fetched since the last call (the file names of the requests), as
  // packages and as deltas.
  struct Fetches {
    std::vector<std::string> packages;
    std::vector<std::string> deltas;
  };
  Fetches FetchesSinceLast() {
    const std::vector<std::string> requests = http_.Requests();
    Fetches fetches;
    for (size_t i = seen_; i < requests.size(); ++i) {
      const std::string& line = requests[i];
      const size_t slash = line.find("/_");
      if (slash == std::string::npos || line.find("/_GameData") != std::string::npos) continue;
      const std::string file = line.substr(slash + 2, line.find_first_of(" ?", slash) - slash - 2);
      (line.find("/deltas/") != std::string::npos ? fetches.deltas : fetches.packages)
          .push_back(file);
    }
    seen_ = requests.size();
    return fetches;
  }

  fs::path IndexPath() const { return DataDir() / "deltaindex.txt"; }
  patch::DeltaIndex Index() const {
    patch::DeltaIndex index;
    EXPECT_EQ(patch::ParseDeltaIndex(ReadFile(IndexPath()), &index), "");
    return index;
  }
  const patch::DeltaEntry* EntryOf(const patch::DeltaIndex& index, const std::string& name) const {
    const std::vector<const patch::DeltaEntry*> found = index.ForName(name);
    return found.size() == 1 ? found.front() : nullptr;
  }
  fs::path DeltaPath(const patch::DeltaEntry& entry) const {
    std::string path = "deltas/" + entry.baseVersion + "/" + entry.name;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    return DataDir() / (path.substr(0, slash + 1) + "_" + path.substr(slash + 1));
  }
  // Serves `delta` for `name` and names it in the index with its own size and digest.
  void ServeDelta(const std::string& name, const std::vector<uint8_t>& delta) {
    patch::DeltaIndex index = Index();
    for (patch::DeltaEntry& entry : index.entries) {
      if (entry.name != name) continue;
      entry.deltaSize = delta.size();
      entry.deltaDigest = patch::Sha256Of(delta);
      WriteFile(DeltaPath(entry), std::string(delta.begin(), delta.end()));
    }
    WriteFile(IndexPath(), patch::FormatDeltaIndex(index));
  }
  static std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // The installed and the published bytes of `file` (a path below the game folder).
  std::vector<uint8_t> NewBytes(const char* file) const { return Bytes(ReadFile(game() / file)); }
  fs::path InstallPath(const char* file) const { return install() / file; }

  size_t seen_ = 0;
  std::string publishArguments_;  // both publishes'
  bool builtLauncher_ = false;    // the built Launcher.exe installed, to be run by SpawnLauncher
};

TEST_F(DeltaSessionTest, UpdateFetchesDeltasAndInstallsThePublishedTree) {
  const patch::DeltaIndex index = Index();
  for (const char* name : {kPackedTableName, kLooseGameName, kLooseTextName}) {
    EXPECT_NE(EntryOf(index, name), nullptr) << name << " has a delta";
  }
  EXPECT_EQ(index.ForName("Data\\DB\\y.bin").size(), 0u) << "a replaced file costs its package";

  const patch_session::EngineRun update = RunEngine();
  ASSERT_TRUE(update.completed) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
  const Fetches fetches = FetchesSinceLast();
  EXPECT_EQ(fetches.deltas, (std::vector<std::string>{"Game.bin", "items.bin", "readme.txt"}));
  // Only the replaced file comes as its package.
  EXPECT_EQ(fetches.packages, std::vector<std::string>{"y.bin"});
  EXPECT_EQ(Report().find("Delta of"), std::string::npos) << Report();
  // The next start has nothing to fetch.
  ASSERT_TRUE(RunEngine().completed);
  const Fetches again = FetchesSinceLast();
  EXPECT_TRUE(again.packages.empty() && again.deltas.empty());
  // The index was fetched by the update alone: not by the fresh install, which had no bytes to
  // start from, nor by the start with nothing to fetch.
  const std::vector<std::string> requests = http_.Requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& line) {
                            return line.find("/deltaindex.txt") != std::string::npos;
                          }),
            1);
}

// Both versions signed, the launcher holding the key: the deltas serve under the record, and an
// index changed after signing is refused whole.
class DeltaSignedTest : public DeltaSessionTest {
 public:
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    savedConfigHome_ = config != nullptr ? std::optional<std::string>(config) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
    const fs::path key = temp_.path() / "k1";
    const patch_publish::ToolRun run =
        patch_publish::RunPublisher("keygen --out '" + key.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    core::DeploymentSettings settings = saved_;
    settings.updatePublicKey = ReadFile(key.string() + ".pub");
    core::SetDeployment(settings);
    publishArguments_ = "--sign-key '" + key.string() + ".key'";
    DeltaSessionTest::SetUp();
  }
  void TearDown() override {
    core::SetDeployment(saved_);
    if (savedConfigHome_) {
      setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    DeltaSessionTest::TearDown();
  }

 private:
  const core::DeploymentSettings saved_ = core::Deployment();
  std::optional<std::string> savedConfigHome_;
};

TEST_F(DeltaSignedTest, DeltasServeUnderTheRecordAndAnUnsignedIndexIsRefused) {
  ASSERT_TRUE(fs::exists(DataDir() / "deltaindex.sig"));
  const fs::path saved = temp_.path() / "install-saved";
  fs::copy(install(), saved, fs::copy_options::recursive);

  const patch_session::EngineRun update = RunEngine();
  ASSERT_TRUE(update.completed) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
  Fetches fetches = FetchesSinceLast();
  EXPECT_EQ(fetches.deltas, (std::vector<std::string>{"Game.bin", "items.bin", "readme.txt"}));
  EXPECT_EQ(fetches.packages, std::vector<std::string>{"y.bin"});

  // The same update again from the saved install, the index edited after signing.
  fs::remove_all(install());
  fs::copy(saved, install(), fs::copy_options::recursive);
  fs::remove(install() / "UpgradeErrorReport.txt");
  std::string index = ReadFile(IndexPath());
  WriteFile(IndexPath(), index + "\r\n");
  const patch_session::EngineRun refused = RunEngine();
  ASSERT_TRUE(refused.completed) << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames));
  EXPECT_NE(Report().find("Delta index refused, not signed by the release's key"),
            std::string::npos)
      << Report();
  fetches = FetchesSinceLast();
  EXPECT_TRUE(fetches.deltas.empty());
  EXPECT_EQ(fetches.packages.size(), 4u) << ::testing::PrintToString(fetches.packages);
}

TEST_F(DeltaSignedTest, VerifyNamesChangedDeltasAndResignSignsTheIndexAgain) {
  const fs::path k1 = temp_.path() / "k1";
  const fs::path k2 = temp_.path() / "k2";
  const auto tool = [&](const std::string& arguments) {
    return patch_publish::RunPublisher(arguments + " --out '" + root().string() + "'");
  };
  const auto verify = [&](const fs::path& key) {
    return tool("verify --key '" + key.string() + ".pub'");
  };
  ToolRun run = verify(k1);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  const fs::path delta = DeltaPath(*EntryOf(Index(), kLooseGameName));
  const std::string served = ReadFile(delta);
  WriteFile(delta, "not the delta");
  run = verify(k1);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("mismatch: deltas/"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("_Game.bin: differs from the delta index"), std::string::npos)
      << run.output;
  WriteFile(delta, served);

  // A rotation: the record renewed by the next key finds the index signed by it too.
  ASSERT_EQ(patch_publish::RunPublisher("keygen --out '" + k2.string() + "'").exitCode, 0);
  run = tool("resign --sign-key '" + k1.string() + ".key' --next-key '" + k2.string() + ".pub'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  run = tool("resign --sign-key '" + k2.string() + ".key'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  run = verify(k2);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  // An index changed on the server is not signed again.
  WriteFile(IndexPath(), ReadFile(IndexPath()) + "\r\n");
  run = tool("resign --sign-key '" + k2.string() + ".key'");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.output.find("not signed again"), std::string::npos) << run.output;
  EXPECT_NE(verify(k2).output.find("mismatch: deltaindex.txt: not signed by the release's key"),
            std::string::npos);
}

// Each row spoils the served tree after the second publish; the file must come as its package
// with the row's report line, and the update must install the published tree.
struct FallbackCase {
  const char* what;
  const char* name;    // the list name whose delta is spoiled
  const char* report;  // expected in the error report
  std::function<void(DeltaSessionTest&)> spoil;
};

void PrintTo(const FallbackCase& c, std::ostream* out) {
  *out << c.what;
}

class DeltaFallbackTest : public DeltaSessionTest,
                          public ::testing::WithParamInterface<FallbackCase> {};

std::vector<uint8_t> DeltaOf(const std::vector<uint8_t>& base, const std::vector<uint8_t>& target) {
  std::vector<uint8_t> delta;
  EXPECT_EQ(patch::MakeDelta(base, target, 3, &delta), patch::DeltaStatus::kOk);
  return delta;
}

const FallbackCase kFallbacks[] = {
    {"missing", kLooseGameName, "Delta of Game.bin not used (not fetched)",
     [](DeltaSessionTest& t) { fs::remove(t.DeltaPath(*t.EntryOf(t.Index(), kLooseGameName))); }},
    {"truncated", kPackedTableName, "not one whole delta frame",
     [](DeltaSessionTest& t) {
       std::string served = ReadFile(t.DeltaPath(*t.EntryOf(t.Index(), kPackedTableName)));
       served.resize(served.size() / 2);
       t.ServeDelta(kPackedTableName, DeltaSessionTest::Bytes(served));
     }},
    {"swapped, index not matching", kLooseTextName, "differs from the delta index",
     [](DeltaSessionTest& t) {
       WriteFile(t.DeltaPath(*t.EntryOf(t.Index(), kLooseTextName)), "not the delta");
     }},
    {"decodes past the listed size", kLooseTextName, "rebuilds another size than listed",
     [](DeltaSessionTest& t) {
       std::vector<uint8_t> longer = t.NewBytes(kLooseText);
       longer.insert(longer.end(), 100, 'x');
       t.ServeDelta(kLooseTextName,
                    DeltaOf(DeltaSessionTest::Bytes(ReadFile(t.InstallPath(kLooseText))), longer));
     }},
    {"made from another base", kLooseGameName, "not the listed one",
     [](DeltaSessionTest& t) {
       // Copies from a base whose bytes are the new ones but for one range: applied to the
       // installed bytes, the copies bring the old bytes where the new ones differ.
       std::vector<uint8_t> other = t.NewBytes(kLooseGame);
       for (size_t i = 1000; i < 2000; ++i) other[i] ^= 0x33;
       t.ServeDelta(kLooseGameName, DeltaOf(other, t.NewBytes(kLooseGame)));
     }},
    {"base changed on the player's side", kLooseTextName, nullptr,
     [](DeltaSessionTest& t) { WriteFile(t.InstallPath(kLooseText), "edited by the player"); }},
    {"index names a file not in the list", nullptr, "names a file not in the list",
     [](DeltaSessionTest& t) {
       patch::DeltaIndex index = t.Index();
       patch::DeltaEntry stray = index.entries.front();
       stray.name = "data\\not-listed.bin";
       index.entries.push_back(stray);
       WriteFile(t.IndexPath(), patch::FormatDeltaIndex(index));
     }},
    {"index damaged", nullptr, "Delta index refused, line 2",
     [](DeltaSessionTest& t) { WriteFile(t.IndexPath(), "delta-index 1\r\nnot\ta line\r\n"); }},
};

TEST_P(DeltaFallbackTest, FallsBackToThePackageAndConverges) {
  const FallbackCase& c = GetParam();
  c.spoil(*this);
  const patch_session::EngineRun update = RunEngine();
  ASSERT_TRUE(update.completed) << c.what << "\n" << Report();
  EXPECT_TRUE(Installed(patch_session::kPackedNames)) << c.what;
  const std::string report = Report();
  if (c.report != nullptr) {
    EXPECT_NE(report.find(c.report), std::string::npos) << c.what << "\n" << report;
  }
  const Fetches fetches = FetchesSinceLast();
  if (c.name != nullptr) {
    std::string package(c.name);
    package = package.substr(package.rfind('\\') + 1);
    EXPECT_NE(std::find(fetches.packages.begin(), fetches.packages.end(), package),
              fetches.packages.end())
        << c.what << ": " << ::testing::PrintToString(fetches.packages);
    // The others still come as deltas; one report line for the fallback.
    EXPECT_EQ(fetches.packages.size(), 2u) << ::testing::PrintToString(fetches.packages);
    EXPECT_LE(testing_support::Count(report, "Delta of"), 1u) << report;
  } else {
    // The whole index refused: every changed file as its package, no delta fetched.
    EXPECT_EQ(fetches.packages.size(), 4u) << ::testing::PrintToString(fetches.packages);
    EXPECT_TRUE(fetches.deltas.empty());
  }
  ASSERT_TRUE(RunEngine().completed) << c.what;
  const Fetches again = FetchesSinceLast();
  EXPECT_TRUE(again.packages.empty() && again.deltas.empty()) << c.what;
}

// The update run by the built Launcher.exe on the console (standard output and error into one
// file, as piped): a delta not used is a line of its own with --verbose and only in the report
// without it; the summary counts the files that came as deltas among the fetched ones.
class DeltaConsoleTest : public DeltaSessionTest {
 public:
  void SetUp() override {
    builtLauncher_ = true;
    DeltaSessionTest::SetUp();
  }
  // The output's lines of a start with `arguments`, which must complete.
  std::vector<std::string> ConsoleLines(std::vector<std::string> arguments) {
    fs::remove(install() / "launcher.out");
    arguments.insert(arguments.begin(), {"--headless", "-noreborn"});
    EXPECT_EQ(WaitLauncher(SpawnLauncher(arguments)), 0) << Report();
    std::vector<std::string> lines;
    std::string line;
    for (char c : ReadFile(install() / "launcher.out")) {
      if (c != '\n') {
        line += c;
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
};

TEST_F(DeltaConsoleTest, VerboseSaysEachDeltaNotUsedAndTheSummaryCountsDeltas) {
  const std::string notice =
      "Launcher: delta of Game.bin not used (not fetched): fetching its package";
  const struct {
    const char* what;
    bool deltaMissing;
    bool verbose;
    const char* summary;
  } rows[] = {
      {"every delta used, --verbose", false, true, " 4 fetched (3 as deltas), "},
      {"a delta missing, --verbose", true, true, " 4 fetched (2 as deltas), "},
      {"a delta missing, not verbose", true, false, " 4 fetched (2 as deltas), "},
  };
  const fs::path saved = temp_.path() / "install-saved";
  fs::copy(install(), saved, fs::copy_options::recursive);
  const fs::path delta = DeltaPath(*EntryOf(Index(), kLooseGameName));
  const std::string served = ReadFile(delta);
  for (const auto& row : rows) {
    fs::remove_all(install());
    fs::copy(saved, install(), fs::copy_options::recursive);
    if (row.deltaMissing) {
      fs::remove(delta);
    } else {
      WriteFile(delta, served);
    }
    const std::vector<std::string> lines = ConsoleLines(
        row.verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{});
    const std::string all = ::testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notice),
              row.deltaMissing && row.verbose ? 1 : 0)
        << row.what << "\n"
        << all;
    // Said nowhere else on the console: not inside a progress line.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("not used") != std::string::npos; }),
        row.deltaMissing && row.verbose ? 1 : 0)
        << row.what << "\n"
        << all;
    ASSERT_FALSE(lines.empty()) << row.what;
    EXPECT_EQ(lines.back().rfind("summary: ", 0), 0u) << row.what << "\n" << all;
    EXPECT_NE(lines.back().find(row.summary), std::string::npos) << row.what << "\n" << all;
    EXPECT_EQ(Report().find("Delta of Game.bin not used") != std::string::npos, row.deltaMissing)
        << row.what << "\n"
        << Report();
    EXPECT_TRUE(Installed(patch_session::kPackedNames)) << row.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaFallbackTest, ::testing::ValuesIn(kFallbacks),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace patch_delta

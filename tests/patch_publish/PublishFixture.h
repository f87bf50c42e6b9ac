// Shared by the publisher tests: a small generated game folder (with a translation folder, a
// launcher and a delete list) inside a private temporary folder, the patch-publish tool run
// from the build tree, and what a test expects of the lists, computed from the source files.
//
// The fixture's temporary folder is the working folder of the test (the launcher's game
// folder for the fetching tests); the publisher's input and output live in "in" and "root"
// below it. File times are fixed so list dates are known. Single-threaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/FileContents.h"
#include "tests/support/Occurrences.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempFolder.h"

namespace patch_publish {

using ToolRun = testing_support::ToolRun;

// Runs patch-publish with `arguments` (already quoted for the shell).
ToolRun RunPublisher(const std::string& arguments);

// The shared readers, for the suites built on this fixture.
using testing_support::Count;
using testing_support::ReadFile;
// Writes `bytes` to `path`, making its folders; the file gets the time kFileTime.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// A served file replaced by other bytes in a new file: the publisher's hard links between data
// directories are cut first, so the previous data directory keeps its own.
void ReplaceServed(const std::filesystem::path& path, const std::string& bytes);

// One list entry as the launcher reads it.
struct ListEntry {
  std::string name;
  int64_t time;
  int32_t size;
  uint32_t crc;
  bool operator==(const ListEntry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ListEntry& e);

// Every file the fixture writes has this modification time: 2024-01-02 02:04:05 UTC.
inline constexpr int64_t kFileTime = 1704161045;

class PublishFixture : public ::testing::Test {
 protected:
  PublishFixture();

  // The source of each listed name: the game folder, or the translation folder for the names
  // it overrides or adds, or the launcher file.
  std::filesystem::path SourceOf(const std::string& name, bool translated) const;
  // The lists as the publisher should write them, from the files.
  std::vector<ListEntry> ExpectedMainList() const;
  std::vector<ListEntry> ExpectedTranslateList() const;
  // Main then translate merged as the launcher merges them.
  std::vector<ListEntry> ExpectedMergedList() const;
  std::vector<ListEntry> Expected(const std::vector<std::string>& names, bool translated) const;

  // Publishes into root() with the fixture's inputs and `extra` options; asserts success.
  void Publish(const std::string& extra = "");
  // "/CompressionGameData/<data dir>" as version.txt of `remoteFolder` names it, and that dir.
  std::string VersionLine(const std::string& remoteFolder = "release") const;
  std::filesystem::path DataDir(const std::string& remoteFolder = "release") const;

  // Signing keys: MakeKeys runs "patch-publish keygen" for each name (asserting success); Key
  // is the prefix of a name's ".key" and ".pub", SignWith the publish option signing with it.
  void MakeKeys(std::initializer_list<const char*> names) const;
  std::filesystem::path Key(const std::string& name) const { return temp_.path() / name; }
  std::string SignWith(const std::string& name) const {
    return "--sign-key '" + Key(name).string() + ".key'";
  }

  std::filesystem::path in() const { return temp_.path() / "in"; }
  std::filesystem::path game() const { return in() / "game"; }
  std::filesystem::path translation() const { return in() / "translate"; }
  std::filesystem::path launcher() const { return in() / "Launcher.exe"; }
  std::filesystem::path deleteList() const { return in() / "delete.txt"; }
  std::filesystem::path root() const { return temp_.path() / "root"; }

  static const std::vector<std::string> kGameNames;       // in list order
  static const std::vector<std::string> kTranslateNames;  // in list order
  static const std::string kDeleteList;

  testing_support::TempFolder temp_;
};

}  // namespace patch_publish

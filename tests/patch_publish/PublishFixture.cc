/*
 * Builds the inputs of the publisher tests, runs the tool on them and computes the lists a correct
 * publish should give. The constructor writes the game, translation, launcher and delete-list
 * files, and Publish passes them to the tool. The expected lists are read from those source files,
 * not from the published tree, so they check the publisher independently. VersionLine and DataDir
 * read version.txt afresh at each call, so they need a published tree and follow each later
 * publish.
 */
#include "tests/patch_publish/PublishFixture.h"

#include <map>
#include <random>

#include "core/CCrc32.h"
#include "core/TextCodec.h"
#include "core/Tinystr.h"
#include "platform/FileSystem.h"

namespace patch_publish {

namespace fs = std::filesystem;

namespace {

// The standard fixes the output of mt19937 for a given seed, so each run gets the same bytes. The
// cast keeps the low 8 bits of each number.
std::string Random(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// Repeats the word with the current length as a running number, then cuts to exactly `size`.
// Text(20, "ab") grows through 6, 12 and 19 to 26 characters and loses the last 6. Unlike Random,
// this gives data that compresses well.
std::string Text(size_t size, const std::string& word) {
  std::string text;
  while (text.size() < size) text += word + " " + std::to_string(text.size()) + "\r\n";
  return text.substr(0, size);
}

// List names separate folders with backslashes, which are ordinary characters in a POSIX file
// name. Without the change, "data\db\items.bin" would become one file instead of a file in two
// folders.
fs::path DiskPath(const fs::path& folder, const std::string& name) {
  std::string relative = name;
  for (char& c : relative) c = c == '\\' ? '/' : c;
  return folder / relative;
}

// The key by which the merge matches names, so two spellings that normalise alike count as one
// file.
std::string PathKeyOf(const std::string& name) {
  core::Tinystr key(core::ToWide(name));
  key.PathNormalize();
  return core::ToNarrow(key.View());
}

}  // namespace

// Byte order, as the publisher sorts: upper-case letters first.
const std::vector<std::string> PublishFixture::kGameNames = {
    "Data\\DB\\y.bin",        // "\Data\" is not "\data\": not enciphered
    "Game.bin",               // incompressible
    "Launcher.exe",           // from --launcher
    "data\\db\\items.bin",    // enciphered
    "data\\ui\\strings.txt",  // overridden by the translation
    "data\\ui\\x y#1.tga",    // served as "x_y_1"
    "empty.dat",              // 0 bytes
    "map\\map.nif",           // enciphered
    "readme.txt",
};
// The first name also stands in kGameNames and replaces that entry, and the second is new. The 9
// game names therefore merge into 10.
const std::vector<std::string> PublishFixture::kTranslateNames = {
    "data\\ui\\strings.txt",
    "ui\\new.txt",
};
const std::string PublishFixture::kDeleteList = "data\\old.bin\r\nold\\readme.txt\r\n";

ToolRun RunPublisher(const std::string& arguments) {
  return testing_support::RunBuiltTool("tools/patch-publish/patch-publish", arguments);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  testing_support::WriteFile(path, bytes);
  // The time is set after the bytes, since writing would set it to the present.
  platform::SetWriteTime(path.string(), kFileTime);
}

void ReplaceServed(const fs::path& path, const std::string& bytes) {
  fs::remove(path);
  WriteFile(path, bytes);
}

// Lets gtest print readable entries when two lists differ.
std::ostream& operator<<(std::ostream& out, const ListEntry& e) {
  return out << e.name << " time " << e.time << " size " << e.size << " crc " << e.crc;
}

PublishFixture::PublishFixture() {
  // The seed also sets the text size, so the text files differ in length: the first has 21000
  // bytes and readme.txt, at seed 8, has 28000. Launcher.exe is skipped without using up a seed,
  // because its file comes from the launcher path.
  uint32_t seed = 1;
  for (const std::string& name : kGameNames) {
    if (name == "Launcher.exe") continue;
    const std::string bytes = name == "Game.bin"    ? Random(150000, seed)
                              : name == "empty.dat" ? std::string()
                                                    : Text(20000 + seed * 1000, name);
    WriteFile(DiskPath(game(), name), bytes);
    ++seed;
  }
  for (const std::string& name : kTranslateNames) {
    WriteFile(DiskPath(translation(), name), Text(3000, "translated " + name));
  }
  WriteFile(launcher(), "launcher " + Random(5000, 99));
  WriteFile(deleteList(), kDeleteList);
  // The launcher's own state in the game folder is not published.
  WriteFile(game() / "pkg" / "pkg.idx", "index");
  // None of these names is in kGameNames or kTranslateNames, so publishing one of them would make
  // a list differ from the expected one.
  WriteFile(game() / "GameDataFileList.txt", "old list");
  WriteFile(game() / "UpgradeErrorReport.txt", "report");
  // Nor are the launcher's own files, which launchers refuse to take from a list.
  WriteFile(game() / "deployment.ini", "gameWrapper=/bin/true\r\n");
  WriteFile(game() / "launchermod.ini", "Connect_Mode=1\r\n");
  WriteFile(game() / "libsteam_companion.so", "library");
  WriteFile(translation() / "regpath.ini", "path");
}

// The flag is needed because a name can exist in both the game and the translation folder.
fs::path PublishFixture::SourceOf(const std::string& name, bool translated) const {
  if (translated) return DiskPath(translation(), name);
  if (name == "Launcher.exe") return launcher();
  return DiskPath(game(), name);
}

std::vector<ListEntry> PublishFixture::Expected(const std::vector<std::string>& names,
                                                bool translated) const {
  // The files are read at each call, so the result follows a test that has rewritten one. The time
  // is the constant and not the file's own, so sources must be written through WriteFile.
  std::vector<ListEntry> entries;
  for (const std::string& name : names) {
    const std::string bytes = ReadFile(SourceOf(name, translated));
    entries.push_back({name, kFileTime, static_cast<int32_t>(bytes.size()),
                       core::CCrc32().Crc32cBuffer(bytes.data(), bytes.size())});
  }
  return entries;
}

std::vector<ListEntry> PublishFixture::ExpectedMainList() const {
  return Expected(kGameNames, false);
}

std::vector<ListEntry> PublishFixture::ExpectedTranslateList() const {
  return Expected(kTranslateNames, true);
}

std::vector<ListEntry> PublishFixture::ExpectedMergedList() const {
  std::vector<ListEntry> merged = ExpectedMainList();
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < merged.size(); ++i) at[PathKeyOf(merged[i].name)] = i;
  for (const ListEntry& entry : ExpectedTranslateList()) {
    auto found = at.find(PathKeyOf(entry.name));
    if (found != at.end()) {
      merged[found->second] = entry;
    } else {
      merged.push_back(entry);
    }
  }
  return merged;
}

void PublishFixture::Publish(const std::string& extra) {
  const ToolRun run = RunPublisher("--game '" + game().string() + "' --out '" + root().string() +
                                   "' --translate '" + translation().string() + "' --launcher '" +
                                   launcher().string() + "' --delete-list '" +
                                   deleteList().string() + "' " + extra);
  // A failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(run.exitCode, 0) << run.output;
}

std::string PublishFixture::VersionLine(const std::string& remoteFolder) const {
  std::string text = ReadFile(root() / remoteFolder / "CompressionGameData" / "version.txt");
  // Removes one line ending, so that the line can be compared and used as a path. Text without it
  // is returned unchanged.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.resize(text.size() - 2);
  return text;
}

void PublishFixture::MakeKeys(std::initializer_list<const char*> names) const {
  for (const char* name : names) {
    const ToolRun run = RunPublisher("keygen --out '" + Key(name).string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
}

fs::path PublishFixture::DataDir(const std::string& remoteFolder) const {
  // The leading slash must go, because joining an absolute path would discard root(). An empty
  // version line makes substr throw.
  return root() / remoteFolder / VersionLine(remoteFolder).substr(1);
}

}  // namespace patch_publish

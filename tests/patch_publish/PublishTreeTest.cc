// patch-publish end to end on the files it writes: the tree, the lists and packages as the
// launcher's own readers see them, incremental publishing, refusals, the server record.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/ServerRecord.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/PackageFormat.h"
#include "pack/codec/StreamCodec.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/PackageUnpack.h"
#include "tests/patch_publish/PublishFixture.h"

namespace patch_publish {
namespace {

namespace fs = std::filesystem;

// Turns a parsed map into plain values in the order Entries() yields them, so one vector
// comparison catches a missing, extra, reordered or altered line.
std::vector<ListEntry> EntriesOf(const patch::FileListMap& map) {
  std::vector<ListEntry> entries;
  for (const patch::FILELIST* e : map.Entries()) {
    entries.push_back({core::ToNarrow(e->name.View()), e->time, e->size, e->crc});
  }
  return entries;
}

// Only regular files are kept, by their path relative to `folder`. A sorted set is returned
// because a directory iterator gives its entries in no specified order.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder).string());
  }
  return files;
}

// The server path of a listed name's package.
std::string PackagePath(std::string name) {
  for (char& c : name) c = c == '\\' ? '/' : (c == ' ' || c == '#') ? '_' : c;
  const size_t cut = name.rfind('/');
  // The underscore goes before the last component only, so the example ends as
  // "data/ui/_x_y_1.tga". A name without a folder, such as "readme.txt", gets it at the very
  // front.
  return cut == std::string::npos ? "_" + name
                                  : name.substr(0, cut + 1) + "_" + name.substr(cut + 1);
}

// True when the package's stream is a plain stored stream (not enciphered).
bool StreamIsPlain(const std::string& package, size_t size) {
  // substr throws when the package is shorter than kStreamOffset, so such a package ends the test
  // instead of being counted as enciphered.
  const std::string stream = package.substr(pack::package_format::kStreamOffset);
  // The extra byte lets a stream that decodes to more than `size` show itself, where an exact
  // buffer could hide the excess. It also keeps the buffer non-empty for a file of 0 bytes.
  std::vector<uint8_t> out(size + 1);
  // Goes in as the room available and comes back as the number of bytes decoded.
  size_t produced = out.size();
  // No flag is consulted: a stream that fails to decode, or decodes to another length, counts as
  // enciphered.
  return pack::StreamDecompress(out.data(), &produced,
                                reinterpret_cast<const uint8_t*>(stream.data()),
                                stream.size()) == pack::kStreamOk &&
         produced == size;
}

using PublishTreeTest = PublishFixture;

TEST_F(PublishTreeTest, TreeIsWhatTheLauncherReads) {
  Publish();
  const std::string version = ReadFile(root() / "release" / "CompressionGameData" / "version.txt");
  // regex_match has to cover the whole text, so a second line, a missing CR LF or a number of
  // other than 14 digits fails.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(/CompressionGameData/\d{14}\r\n)")))
      << version;
  const fs::path data = DataDir();
  // Comparing whole sets catches a leftover file as well as a missing one. The letter case of
  // folders is part of the comparison: "Data/DB" and "data/db" stay two folders.
  EXPECT_EQ(FilesBelow(data),
            // The delta index of a first publish names no delta.
            (std::set<std::string>{"_GameDataFileList.txt", "_GameDataTranslateFileList.txt",
                                   "deltaindex.txt", "delfilelist.txt", "_Launcher.exe",
                                   "Data/DB/_y.bin", "_Game.bin", "data/db/_items.bin",
                                   "data/ui/_strings.txt", "data/ui/_x_y_1.tga", "_empty.dat",
                                   "map/_map.nif", "_readme.txt", "ui/_new.txt"}));
  EXPECT_EQ(ReadFile(data / "delfilelist.txt"), kDeleteList);

  // The lists: packages that unpack with the pack's own reader to CR LF text that the
  // launcher's parser reads back to the files' values.
  struct List {
    const char16_t* name;
    std::vector<ListEntry> expected;
  };
  const List lists[] = {{u"GameDataFileList.txt", ExpectedMainList()},
                        {u"GameDataTranslateFileList.txt", ExpectedTranslateList()}};
  for (const List& list : lists) {
    SCOPED_TRACE(core::ToNarrow(list.name));
    pack::PackCtrl ctrl;
    // A folder relative to the working directory; the text is read and parsed from there below.
    ctrl.SetExtractDir(u"lists");
    uint32_t crc = 0;
    // The package carries the "_" prefix but the extracted file does not: "_GameDataFileList.txt"
    // comes out as "lists/GameDataFileList.txt". A failure must stop here, since the checks that
    // follow read that file.
    ASSERT_TRUE(ctrl.PackedFileExtract(nullptr, &crc, (u"_" + std::u16string(list.name)).c_str(),
                                       core::ToWide(data.string()).c_str(), 0));
    const std::string text = ReadFile(fs::path("lists") / core::ToNarrow(list.name));
    // With n entries there must be n line feeds and n carriage returns, so a blank line, an
    // unterminated last line or a bare LF breaks one of the two counts.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ssize(list.expected));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), std::ssize(list.expected));
    patch::FileListMap map;
    ASSERT_TRUE(patch::ParseFileList(map, u"lists\\" + std::u16string(list.name)));
    EXPECT_EQ(EntriesOf(map), list.expected);
  }

  // Every package, fetched where the launcher puts it, unpacks with the launcher's rule to the
  // file's bytes; exactly the packages under "\data\db" and "map.nif" are enciphered.
  const std::set<std::string> enciphered = {"data\\db\\items.bin", "map\\map.nif"};
  pack::PackCtrl ctrl;
  for (const ListEntry& entry : ExpectedMergedList()) {
    SCOPED_TRACE(entry.name);
    // These two names are compared with the translation folder's file; SourceOf needs the flag to
    // choose between the two source trees.
    const bool translated = entry.name == "data\\ui\\strings.txt" || entry.name == "ui\\new.txt";
    const std::string package = ReadFile(data / PackagePath(entry.name));
    // The stream must decode to exactly the listed size when the name is not in `enciphered`, and
    // must fail to do so when it is.
    EXPECT_EQ(StreamIsPlain(package, entry.size), enciphered.count(entry.name) == 0);
    // The local path keeps the listed spelling, blanks and '#' included, which is why PackagePath
    // is not used: "_x_y_1.tga" on the server is "_x y#1.tga" here.
    std::string local = "new_gamedata/" + entry.name;
    for (char& c : local) c = c == '\\' ? '/' : c;
    const fs::path localPackage =
        fs::path(local).parent_path() / ("_" + fs::path(local).filename().string());
    WriteFile(localPackage, package);
    uint32_t packageCrc = 0;
    // UnpackToDisk is given the unpacked file's path, not the package's; the package has to lie
    // beside it under the "_" name written just above.
    ASSERT_TRUE(patch::UnpackToDisk(ctrl, patch::UnpackedPath(u".\\", core::ToWide(entry.name)),
                                    entry.crc, &packageCrc));
    EXPECT_EQ(packageCrc, entry.crc);
    EXPECT_EQ(ReadFile(local), ReadFile(SourceOf(entry.name, translated)));
  }
}

TEST_F(PublishTreeTest, LaterPublishesLinkUnchangedPackagesIntoANewDataDirectory) {
  Publish();
  const fs::path first = DataDir();
  // Read before the second publish. Packages may be shared between versions, so writing the new
  // readme through a shared file would alter the old version too, and the later comparison would
  // show it.
  const std::string oldReadme = ReadFile(first / "_readme.txt");
  WriteFile(game() / "readme.txt", "changed readme");
  const ToolRun second =
      RunPublisher("--game '" + game().string() + "' --out '" + root().string() +
                   "' --translate '" + translation().string() + "' --launcher '" +
                   launcher().string() + "' --delete-list '" + deleteList().string() + "'");
  ASSERT_EQ(second.exitCode, 0) << second.output;
  // The tree holds ten packages of game files besides the lists and the delete and delta files;
  // only the readme's bytes changed, hence 1 and 9.
  EXPECT_NE(second.output.find("1 packages made, 9 reused"), std::string::npos) << second.output;
  const fs::path next = DataDir();
  // If both publishes used one directory, the equivalence checks below would compare files with
  // themselves and prove nothing.
  ASSERT_NE(next, first);
  for (const ListEntry& entry : ExpectedMergedList()) {
    SCOPED_TRACE(entry.name);
    const std::string path = PackagePath(entry.name);
    // fs::equivalent asks whether two paths are the same file on disk, so a copy with equal bytes
    // does not pass. The readme is the one name that must differ.
    EXPECT_EQ(fs::equivalent(first / path, next / path), entry.name != "readme.txt");
  }
  EXPECT_EQ(ReadFile(first / "_readme.txt"), oldReadme);  // the old version stays whole
  EXPECT_NE(ReadFile(next / "_readme.txt"), oldReadme);

  // Without --launcher and --delete-list, both are carried over from the last publish (which
  // changes nothing: --force publishes anyway).
  const ToolRun third = RunPublisher("--game '" + game().string() + "' --out '" + root().string() +
                                     "' --translate '" + translation().string() + "' --force");
  ASSERT_EQ(third.exitCode, 0) << third.output;
  const fs::path last = DataDir();
  ASSERT_NE(last, next);
  EXPECT_TRUE(fs::equivalent(next / "_Launcher.exe", last / "_Launcher.exe"));
  EXPECT_TRUE(fs::equivalent(next / "delfilelist.txt", last / "delfilelist.txt"));
  pack::PackCtrl ctrl;
  ctrl.SetExtractDir(u"lists");
  uint32_t crc = 0;
  ASSERT_TRUE(ctrl.PackedFileExtract(nullptr, &crc, u"_GameDataFileList.txt",
                                     core::ToWide(last.string()).c_str(), 0));
  patch::FileListMap map;
  ASSERT_TRUE(patch::ParseFileList(map, u"lists\\GameDataFileList.txt"));
  // The count shows that carrying the launcher over neither dropped a line nor added a second one.
  EXPECT_EQ(EntriesOf(map).size(), kGameNames.size());
  ASSERT_NE(map.Find(u"launcher.exe"), nullptr);
  EXPECT_EQ(EntriesOf(map)[2], ExpectedMainList()[2]);
}

TEST_F(PublishTreeTest, BadInputFailsAndLeavesThePublishedVersion) {
  Publish();
  // Taken before the refused runs, as the value that must still stand after each of them.
  const std::string version = VersionLine();
  struct Case {
    const char* what;
    std::vector<std::string> files;  // game folder of the case
    std::string extra;
    int exitCode;
    std::string message;
  };
  WriteFile(in() / "bad-delete.txt", "data\\ok.txt\r\n..\\..\\escape.txt\r\n");
  // The leading ".\" makes the text differ from the plain file name, so a bare string comparison
  // would not find it.
  WriteFile(in() / "own-delete.txt", "data\\ok.txt\r\n.\\Deployment.ini\r\n");
  // Expected status 1 goes with refused names, files and folders, 2 with the malformed option
  // value. The limits are tested one past the edge: 223 letters against 222 allowed bytes. "a
  // b.txt" and "a_b.txt" are distinct on disk but share one server name, since a blank is served
  // as '_'.
  const Case cases[] = {
      {"a name with a colon", {"a:b.txt"}, "", 1, "holds ':'"},
      {"one name in two letter cases", {"A.txt", "a.txt"}, "", 1, "the same file"},
      {"blank and _ meet on the server",
       {"a b.txt", "a_b.txt"},
       "",
       1,
       "both be served as _a_b.txt"},
      {"a name too long for a list line", {std::string(223, 'n')}, "", 1, "longer than 222 bytes"},
      {"an unsafe delete list",
       {"ok.txt"},
       "--delete-list '" + (in() / "bad-delete.txt").string() + "'",
       1,
       "line 2: \"..\\..\\escape.txt\" leaves the game folder"},
      {"a delete list naming the launcher's own file",
       {"ok.txt"},
       "--delete-list '" + (in() / "own-delete.txt").string() + "'",
       1,
       "line 2: \".\\Deployment.ini\" is the launcher's own file"},
      {"an unreadable sign key",
       {"ok.txt"},
       "--sign-key key.pem",
       1,
       "--sign-key key.pem: No such file"},
      {"a remote folder that climbs", {"ok.txt"}, "--remote-folder ../x", 2, "'..'"},
      {"no game folder", {}, "", 1, "not a folder"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each row keeps one row's files from causing another row's refusal.
    const fs::path folder = in() / ("case" + std::to_string(++n));
    // A row without files writes nothing, so its folder does not exist; that is how the "not a
    // folder" row works.
    for (const std::string& file : c.files) WriteFile(folder / file, "x");
    const ToolRun run =
        RunPublisher("--game '" + folder.string() + "' --out '" + root().string() + "' " + c.extra);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(VersionLine(), version);
    // An unchanged version line would not reveal a half-written data directory left beside the
    // good one; the entry count does.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "release" / "CompressionGameData"),
                            fs::directory_iterator()),
              2);  // version.txt and the one data directory
  }
}

// A settings file in the game folder is published with a warning; one deeper is a game file.
TEST_F(PublishTreeTest, ASettingsFileInTheGameFolderIsWarnedAbout) {
  const std::string warning = "patch-publish: warning: client.ini holds the player's settings";
  // The control: the same file name one folder down, published first.
  WriteFile(game() / "data" / "client.ini", "a game file");
  const ToolRun quiet = RunPublisher("--game '" + game().string() + "' --out '" + root().string() +
                                     "' --launcher '" + launcher().string() + "'");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  // Searches for any warning, not just the settings one, so the control run has to be entirely
  // quiet.
  EXPECT_EQ(quiet.output.find("warning: "), std::string::npos) << quiet.output;
  // The deeper file stays in place, so the warning of the next run can only come from this one.
  WriteFile(game() / "client.ini", "{}\r\n");
  const ToolRun warned = RunPublisher("--game '" + game().string() + "' --out '" + root().string() +
                                      "' --launcher '" + launcher().string() + "'");
  ASSERT_EQ(warned.exitCode, 0) << warned.output;
  EXPECT_NE(warned.output.find(warning), std::string::npos) << warned.output;
  EXPECT_TRUE(fs::exists(DataDir() / "_client.ini"));  // still published, for fresh installs
}

TEST(ServerRecordTest, WritesARecordTheLauncherReads) {
  testing_support::TempFolder temp;
  const ToolRun run = RunPublisher(
      "server-record --server 127.0.0.1:8021/moonridge --remote-folder release --pack-mode 0 "
      "--out UpgradeClient.bin");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Asserted before the std::copy below, which does not check the room in the fixed-size `bytes`:
  // a longer file would be written past its end.
  ASSERT_EQ(fs::file_size("UpgradeClient.bin"), 428u);
  const app::ServerSettings settings = app::ReadServerRecord("UpgradeClient.bin");
  EXPECT_EQ(settings.serverAddress, u"127.0.0.1:8021/moonridge");
  EXPECT_EQ(settings.remoteFolder, u"release");
  EXPECT_FALSE(settings.packMode);
  app::ServerRecordBytes bytes{};
  const std::string file = ReadFile("UpgradeClient.bin");
  std::copy(file.begin(), file.end(), bytes.begin());
  // The command line gives no zone label, so the tool must fill in the deployment's own. The raw
  // record is decoded for this check.
  EXPECT_EQ(app::DecodeServerRecord(bytes, core::Deployment().recordPassword).zoneLabel,
            core::Deployment().zoneLabel);

  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  // Again one step past the limits: 70000 is above the highest port, 65535, and 128 letters exceed
  // the 127 bytes allowed.
  const Case refused[] = {
      {"--server host:70000 --remote-folder r --pack-mode 1", 1, "port"},
      {"--server 'a b' --remote-folder r --pack-mode 1", 1, "the host holds ' '"},
      {"--server host/../up --remote-folder r --pack-mode 1", 1, "server path"},
      {"--server host --remote-folder r --pack-mode 2", 2, "--pack-mode takes 0 or 1"},
      {"--server " + std::string(128, 'h') + " --remote-folder r --pack-mode 1", 1,
       "longer than 127 bytes"},
  };
  for (const Case& c : refused) {
    const ToolRun bad = RunPublisher("server-record " + c.arguments + " --out refused.bin");
    EXPECT_EQ(bad.exitCode, c.exitCode) << c.arguments << "\n" << bad.output;
    EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
    // The rows share this output name, so a file left by one refusal would also fail the rows
    // after it.
    EXPECT_FALSE(fs::exists("refused.bin"));
  }
}

}  // namespace
}  // namespace patch_publish

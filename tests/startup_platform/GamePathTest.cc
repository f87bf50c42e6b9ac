// Resolving game paths ignoring letter case, also right after changes made outside the
// platform layer or through it (what any reuse of folder listings between calls must keep).
#include "platform/GamePath.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Through the platform layer.
void Create(const char* gamePath) {
  // The opened File is a temporary that is destroyed at the end of this statement, so no caller
  // goes on with it still in hand. A failed open is only recorded, with its path, and the test
  // runs on.
  EXPECT_TRUE(File::Open(gamePath, File::Mode::kWrite).IsOpen()) << gamePath;
}

// Behind the platform layer's back, as another program would.
void CreateOutside(const char* path) {
  // Takes a real path, with forward slashes and exact letter case, and creates or truncates the
  // file there. A failure is not reported here; it shows up in the lookup that expects the file.
  std::ofstream(path) << "x";
}

// Relative rows are resolved from the working folder, which therefore has to be the temp folder
// here, while the last row starts from the absolute path.
TEST(GamePath, ResolvesEachMissingComponentIgnoringCase) {
  testing_support::TempFolder temp;
  temp.Write("Data/DB/x.ini", "");
  // Three spellings side by side need a file system that tells letter case apart. The query "Ab"
  // equals none of them, and since 'A' is 0x41 and 'a' is 0x61, "AB" sorts ahead of "aB" and "ab".
  temp.Write("Data/AB", "");
  temp.Write("Data/ab", "");
  temp.Write("Data/aB", "");
  const std::string absolute = temp.path().string();
  const struct {
    std::string written;
    std::string resolved;
  } cases[] = {
      {"Data\\DB\\x.ini", "Data/DB/x.ini"},
      {"data\\db\\X.INI", "Data/DB/x.ini"},
      {".\\DATA\\db\\x.ini", "./Data/DB/x.ini"},
      {"data\\db\\new.ini", "Data/DB/new.ini"},
      {"data\\Nope\\X.INI", "Data/Nope/X.INI"},
      {"data\\Ab", "Data/AB"},  // the first match in byte order
      {"data\\\\db\\", "Data/DB/"},
      {absolute + "/DATA/DB/X.ini", absolute + "/Data/DB/x.ini"},
  };
  // Components are corrected only as far as they exist: in "data\Nope\X.INI" the first becomes
  // "Data", "Nope" matches nothing, and the rest stays as written apart from the slashes.
  for (const auto& c : cases) EXPECT_EQ(ResolveGamePath(c.written), c.resolved) << c.written;
}

// Each row: folders and files made through the platform, a lookup, a change, and a lookup
// that must see the change.
TEST(GamePath, LookupsFollowEveryChange) {
  // The steps are captureless lambdas, which convert to plain function pointers, so everything
  // they pass on to each other lies on disk under relative paths. The first lookup is more than a
  // check: it makes the platform layer look at the folder before the change, so an answer kept
  // from then would show as a wrong second result.
  const struct {
    const char* name;
    void (*prepare)();
    const char* firstLookup;
    // For a name that does not exist yet this is the query's own spelling, with just the existing
    // folders corrected.
    const char* firstResolved;
    void (*change)();
    const char* query;
    const char* resolved;
  } cases[] = {
      {"created outside in another case", [] { MakeFolder("data"); }, "data\\new.txt",
       "data/new.txt", [] { CreateOutside("data/NEW.txt"); }, "data\\new.TXT", "data/NEW.txt"},
      {"created outside after a create through the platform",
       [] {
         // The platform's own create comes first, so a listing the layer has brought up to date
         // itself must still notice the file added from outside.
         MakeFolder("data");
         Create("data\\a.txt");
       },
       "data\\b.txt", "data/b.txt", [] { CreateOutside("data/B.txt"); }, "data\\b.txt",
       "data/B.txt"},
      {"removed outside",
       [] {
         MakeFolder("data");
         Create("data\\Old.txt");
       },
       "data\\old.txt", "data/Old.txt", [] { fs::remove("data/Old.txt"); }, "data\\old.txt",
       "data/old.txt"},
      {"removed outside and created again in another case",
       [] {
         MakeFolder("data");
         Create("data\\Old.txt");
       },
       "data\\old.txt", "data/Old.txt",
       [] {
         // One file goes and one comes between the two lookups, so the number of entries is the
         // same before and after and would not reveal the change.
         fs::remove("data/Old.txt");
         CreateOutside("data/OLD.TXT");
       },
       "data\\old.txt", "data/OLD.TXT"},
      {"folder renamed outside, another spelling made",
       [] {
         MakeFolder("Data");
         Create("data\\x.txt");
       },
       "data\\y.txt", "Data/y.txt",
       [] {
         // The folder already looked at lives on as "Gone", and an inotify watch stays with a
         // renamed folder. The second lookup must therefore find "data" again in the working
         // folder, where just "DATA" matches now.
         fs::rename("Data", "Gone");
         fs::create_directory("DATA");
         CreateOutside("DATA/Y.txt");
       },
       "data\\y.txt", "DATA/Y.txt"},
      {"folder replaced outside by one of the same name",
       [] {
         MakeFolder("data");
         Create("data\\A.txt");
       },
       "data\\b.txt", "data/b.txt",
       [] {
         // The path "data" is spelled the same before and after but names another directory, so
         // whatever was remembered by path alone would describe "old" and miss B.txt.
         fs::rename("data", "old");
         fs::create_directory("data");
         CreateOutside("data/B.txt");
       },
       "data\\b.txt", "data/B.txt"},
      {"folder removed and made again through the platform",
       [] {
         MakeFolder("data");
         MakeFolder("data\\Sub");
       },
       "data\\sub\\b.txt", "data/Sub/b.txt",
       [] {
         // Sub is still empty at this point, because "data\sub\b.txt" was looked up but not
         // created. The new folder differs in case, so both its spelling and its contents have to
         // be fresh.
         RemoveFolder("data\\sub");
         MakeFolder("data\\SUB");
         CreateOutside("data/SUB/B.txt");
       },
       "data\\sub\\b.txt", "data/SUB/B.txt"},
      {"removed through the platform",
       [] {
         // The removal names the file in another case and must still hit Old.txt. After it nothing
         // matches, so the last lookup returns its own spelling, "old.TXT".
         MakeFolder("data");
         Create("data\\Old.txt");
       },
       "data\\old.txt", "data/Old.txt", [] { RemoveFile("data\\OLD.txt"); }, "data\\old.TXT",
       "data/old.TXT"},
      {"renamed through the platform",
       [] {
         MakeFolder("data");
         Create("data\\Old.txt");
       },
       "data\\new.txt", "data/new.txt", [] { RenameFile("data\\old.txt", "data\\New.txt"); },
       "data\\NEW.txt", "data/New.txt"},
      {"the first of two spellings removed through the platform",
       [] {
         MakeFolder("data");
         // Both are made outside with their exact spelling, because the layer matches names
         // ignoring case and would take the second for the first. Once Ab.txt is removed, aB.txt
         // must come to light, so forgetting the whole case-insensitive name would be wrong.
         CreateOutside("data/Ab.txt");
         CreateOutside("data/aB.txt");
       },
       "data\\ab.txt", "data/Ab.txt", [] { RemoveFile("data\\Ab.txt"); }, "data\\AB.TXT",
       "data/aB.txt"},
      {"copied through the platform",
       [] {
         MakeFolder("data");
         Create("data\\From.txt");
       },
       "data\\to.txt", "data/to.txt", [] { CopyFile("data\\from.txt", "data\\To.txt", 0644); },
       "data\\TO.TXT", "data/To.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so that names such as "data", which many rows share, start out
    // absent.
    testing_support::TempFolder temp;
    c.prepare();
    EXPECT_EQ(ResolveGamePath(c.firstLookup), c.firstResolved);
    c.change();
    EXPECT_EQ(ResolveGamePath(c.query), c.resolved);
  }
}

// The install pattern: a name looked up, then created, thousands of times in one folder, with
// now and then a file from elsewhere.
TEST(GamePath, ManyCreatesInOneFolderResolve) {
  testing_support::TempFolder temp;
  ASSERT_EQ(MakeFolder("Pkg"), 0);
  // The count at the end relies on this being a multiple of 500: outside files are made at i = 0,
  // 500, ... 2500, which is 6, or kFiles / 500.
  constexpr int kFiles = 3000;
  char written[64];
  char real[64];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(written, sizeof written, "pkg\\File%04d.Dat", i);
    std::snprintf(real, sizeof real, "Pkg/File%04d.Dat", i);
    // Asked before the file exists, so just the folder is corrected and the file name comes back
    // as written.
    ASSERT_EQ(ResolveGamePath(written), real);
    Create(written);
    // Looks back at an older file in another case; at i = 7 it asks for file0003 and expects
    // File0003. Entries added long ago must survive the later creates.
    std::snprintf(written, sizeof written, "PKG\\file%04d.dat", i / 2);
    std::snprintf(real, sizeof real, "Pkg/File%04d.Dat", i / 2);
    ASSERT_EQ(ResolveGamePath(written), real);
    if (i % 500 == 0) {
      std::snprintf(real, sizeof real, "Pkg/OUT%04d", i);
      CreateOutside(real);
      std::snprintf(written, sizeof written, "pkg\\out%04d", i);
      ASSERT_EQ(ResolveGamePath(written), real);
    }
  }
  // 3006 names mean that every create and outside file ended up as one entry of its own.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("Pkg")) names.insert(entry.path().filename());
  EXPECT_EQ(names.size(), static_cast<size_t>(kFiles + kFiles / 500));
}

// Creating files one after another in one folder lists it once: later lookups follow the
// kernel's change events. Needs inotify, as the launcher does for this.
TEST(GamePath, CreatesInOneFolderListItOnce) {
  // The probe just finds out whether an inotify instance can be had, and is closed at once because
  // instances are limited per user.
  const int probe = inotify_init1(IN_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "no inotify here";
  close(probe);
  testing_support::TempFolder temp;
  ASSERT_EQ(MakeFolder("Pkg"), 0);
  // The count is compared as a difference, since listings made before this point may already be in
  // it.
  const uint64_t before = FolderListingCount();
  char written[64];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(written, sizeof written, "pkg\\file%04d.dat", i);
    Create(written);
  }
  // Pkg once, and the working folder (for "pkg") at most once more.
  EXPECT_LE(FolderListingCount() - before, 2u);
  // Shows that the listing kept through the creates really contains the last file; a stale one
  // would give back "Pkg/FILE0999.DAT".
  EXPECT_EQ(ResolveGamePath("PKG\\FILE0999.DAT"), "Pkg/file0999.dat");
}

TEST(GamePath, ThreadsCreatingInOneFolderSeeEachOthersFiles) {
  testing_support::TempFolder temp;
  ASSERT_EQ(MakeFolder("Pkg"), 0);
  constexpr int kFilesEach = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t] {
      // Each thread formats into its own buffers, so the platform layer is all that the two
      // threads share besides the folder.
      char written[64];
      char real[64];
      for (int i = 0; i < kFilesEach; ++i) {
        std::snprintf(written, sizeof written, "pkg\\T%dFile%04d", t, i);
        Create(written);
        std::snprintf(written, sizeof written, "PKG\\t%dfile%04d", t, i);
        std::snprintf(real, sizeof real, "Pkg/T%dFile%04d", t, i);
        EXPECT_EQ(ResolveGamePath(written), real);
      }
    });
  }
  // Both writers must be done before the last pass, which asks for all 800 names in a third
  // spelling and so also checks each thread's files from outside that thread.
  for (std::thread& thread : threads) thread.join();
  char written[64];
  char real[64];
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kFilesEach; ++i) {
      std::snprintf(written, sizeof written, "pkg\\t%dFILE%04d", t, i);
      std::snprintf(real, sizeof real, "Pkg/T%dFile%04d", t, i);
      EXPECT_EQ(ResolveGamePath(written), real);
    }
  }
}

}  // namespace
}  // namespace platform

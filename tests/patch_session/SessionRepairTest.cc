// A patch session repairing an install: a damaged pack entry found only by the full check, a
// file forced by the game's LoadFail.log, a loose file found in the pack; and single files that
// fail (a damaged package, a package whose bytes fail the listed CRC, a read-only target) while
// the session goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/IndexFormat.h"
#include "pack/PackCtrl.h"
#include "pack/PackageBuild.h"
#include "platform/File.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

class SessionRepairTest : public SessionFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
    ASSERT_TRUE(RunEngine().completed) << Report();
    FetchedSinceLast();
  }

  // Runs `change` with the install folder as the working folder.
  void InInstall(const std::function<void()>& change) {
    fs::current_path(install());
    change();
    fs::current_path(temp_.path());
  }
};

// Overwrites bytes of the entry's stored stream; its record keeps the listed CRC.
void DamagePackEntry(const char16_t* key) {
  pack::PackCtrl pack;
  ASSERT_TRUE(pack.PackOpen());
  const pack::PkgFileInfo* entry = pack.FileFind(key);
  ASSERT_NE(entry, nullptr);
  char split[32];
  std::snprintf(split, sizeof split, "pkg/pkg%03d.pkg", entry->splitNo);
  platform::File data = platform::File::Open(split, platform::File::Mode::kReadWrite);
  const std::string garbage(16, '\x5a');
  ASSERT_TRUE(data.WriteAllAt(garbage.data(), garbage.size(), entry->dataOffset + 8));
}

// The stored CRC is trusted unless the compare is full: by the full check, or always for
// the folder data\db.
TEST_F(SessionRepairTest, DamagedPackEntryIsFoundByTheFullCompareOnly) {
  struct Case {
    const char16_t* key;
    EngineOptions options;
    const char* fetched;  // null: nothing
  };
  const Case cases[] = {
      {u"data\\ui\\strings.txt", {}, nullptr},
      {u"data\\ui\\strings.txt", {.quickCheck = true}, nullptr},
      {u"data\\ui\\strings.txt", {.fullCheck = true}, "strings.txt"},
      {u"data\\db\\items.bin", {.quickCheck = true}, "items.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fetched ? c.fetched : "nothing fetched");
    InInstall([&] { ASSERT_NO_FATAL_FAILURE(DamagePackEntry(c.key)); });
    ASSERT_TRUE(RunEngine(c.options).completed) << Report();
    const std::vector<std::string> want =
        c.fetched ? std::vector<std::string>{c.fetched} : std::vector<std::string>{};
    EXPECT_EQ(FetchedSinceLast(), want);
    EXPECT_EQ(Installed(kPackedNames), c.fetched != nullptr);
  }
}

TEST_F(SessionRepairTest, LoadFailLogForcesAFetchAndIsDeleted) {
  WriteFile(install() / "LoadFail.log", "# files the game could not load\r\nReadme.txt\r\n");
  ASSERT_TRUE(RunEngine().completed);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{"readme.txt"});
  EXPECT_FALSE(fs::exists(install() / "LoadFail.log"));
}

TEST_F(SessionRepairTest, LooseFileFoundInThePackIsRemovedFromIt) {
  InInstall([] {
    pack::PackCtrl pack;
    ASSERT_TRUE(pack.PackOpen());
    const std::string bytes = "not a pack file";
    ASSERT_TRUE(pack.FileAdd(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             u"readme.txt", 0));
    ASSERT_TRUE(pack.IndexSave());
  });
  ASSERT_TRUE(RunEngine().completed);
  EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{});
  InInstall([] {
    pack::PackCtrl pack;
    ASSERT_TRUE(pack.PackOpen());
    const pack::PkgFileInfo* entry = pack.FileFind(u"readme.txt");
    EXPECT_TRUE(entry == nullptr || entry->IsDeleted());
  });
  EXPECT_TRUE(Installed(kPackedNames));
}

// A package of other bytes that records the listed CRC: it unpacks, and only the check of the
// unpacked bytes finds it.
void ForgePackage(const fs::path& package, uint32_t listedCrc) {
  const std::string other = "other bytes of the readme";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(pack::PackageBuild(reinterpret_cast<const uint8_t*>(other.data()), other.size(),
                                 u"_readme.txt", patch_publish::kFileTime, nullptr, 6, &bytes));
  const size_t at = pack::index_format::kHeaderSize + pack::index_format::kCrcOffset;
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(listedCrc >> (8 * i));
  WriteFile(package, std::string(bytes.begin(), bytes.end()));
}

// The session goes on past a file it cannot store, but does not complete: the file is its cause.
TEST_F(SessionRepairTest, FailingFileIsSkippedWhileTheSessionGoesOn) {
  struct Case {
    const char* name;
    patch::SessionState state;
    const char* reportLine;
    const char* firstBox;  // caption of the first box; the download error box follows
    patch::CauseKind kind;
    const char* cause;
  };
  const Case cases[] = {
      {"damaged package", patch::SessionState::kUnpackFailed,
       "File Decompress toDisk Error webcrc:", "UpgradeClient:", patch::CauseKind::kBadData,
       "readme.txt: the package is cut short or damaged: its record claims more bytes than it "
       "holds"},
      {"package of other bytes", patch::SessionState::kChecksum, "checksum error", "UpgradeClient",
       patch::CauseKind::kBadData, "readme.txt: its bytes have CRC-32C 0x"},
      {"read-only target", patch::SessionState::kOk, "readme.txtFile transfer error", "Error",
       patch::CauseKind::kFailed, "readme.txt: not stored: Permission denied"},
  };
  const fs::path package = DataDir() / "_readme.txt";
  const std::string published = ReadFile(package);
  uint32_t listedCrc = 0;
  for (const patch_publish::ListEntry& e : ExpectedMainList()) {
    if (e.name == "readme.txt") listedCrc = e.crc;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(package, published);
    fs::permissions(install() / "readme.txt", fs::perms::owner_write, fs::perm_options::add);
    WriteFile(install() / "readme.txt", "installed readme");
    if (c.state == patch::SessionState::kUnpackFailed)
      WriteFile(package, published.substr(0, published.size() / 2));
    if (c.state == patch::SessionState::kChecksum) {
      ASSERT_NO_FATAL_FAILURE(ForgePackage(package, listedCrc));
    }
    if (c.state == patch::SessionState::kOk) {
      fs::permissions(install() / "readme.txt", fs::perms::owner_write, fs::perm_options::remove);
    }
    fs::remove(install() / "UpgradeErrorReport.txt");

    testing_support::RecordingPatchHost host;
    const EngineRun run = RunEngine(host);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.state, c.state);
    EXPECT_EQ(run.cause.kind, c.kind);
    EXPECT_EQ(patch::CauseText(run.cause).rfind(c.cause, 0), 0u) << patch::CauseText(run.cause);
    // The status line ends on the cause, never on the completion.
    ASSERT_FALSE(host.StatusTexts().empty());
    EXPECT_EQ(host.StatusTexts().back(),
              core::ToWide("Not up to date: " + patch::CauseText(run.cause)));
    for (const std::u16string& text : host.StatusTexts()) {
      EXPECT_NE(text, u"Finished checking for updates!");
    }
    EXPECT_EQ(Report().find("Patch OK"), std::string::npos) << Report();
    EXPECT_EQ(FetchedSinceLast(), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(ReadFile(install() / "readme.txt"), "installed readme");
    EXPECT_NE(Report().find(c.reportLine), std::string::npos) << Report();
    const std::vector<platform::MessageBoxRequest> boxes = host.MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().caption, c.firstBox);
    EXPECT_EQ(boxes.back().caption, "UpgradeClient:");
    EXPECT_EQ(boxes.back().text, "readme.txtDownload Error:");
    // The next start compares every file again; the session still enabled the start button.
    EXPECT_FALSE(fs::exists(install() / "GameDataFileList_old.txt"));
    EXPECT_TRUE(host.ButtonEnabled(patch::PatchButton::kStart));
  }
}

}  // namespace
}  // namespace patch_session

// The full check over more files than its read-ahead holds: every damaged pack entry, damaged,
// shortened and missing loose file is found, reported and fetched in list order, the install
// is whole again afterwards; a stop during the check ends the session there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/ChecksumAhead.h"
#include "pack/PackCtrl.h"
#include "platform/File.h"
#include "tests/patch_session/SessionFixture.h"

namespace patch_session {
namespace {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

constexpr int kPacked = pack::ChecksumAhead::kLookAhead + 60;
constexpr int kLoose = 40;

std::string LooseName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "sound\\s%02d.wav", i);
  return name;
}

class SessionFullCheckTest : public SessionFixture {
 protected:
  void SetUp() override {
    AddExtraFiles(kPacked, 1500);
    for (int i = 0; i < kLoose; ++i) {
      std::string bytes(2000 + i, '\0');
      for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>((j * 5 + i) % 241);
      WriteFile(game() / "sound" / LooseName(i).substr(6), bytes);
      looseNames_.push_back(LooseName(i));
    }
    ASSERT_NO_FATAL_FAILURE(SetUpSession(true));
    ASSERT_TRUE(RunEngine().completed) << Report();
    FetchedSinceLast();
  }

  // Overwrites 16 bytes in the middle of the entry's stored stream; the record is unchanged.
  void DamagePackEntry(const std::string& name) {
    fs::current_path(install());
    pack::PackCtrl pack;
    ASSERT_TRUE(pack.PackOpen());
    const pack::PkgFileInfo* entry = pack.FileFind(core::ToWide(name).c_str());
    ASSERT_NE(entry, nullptr) << name;
    char split[32];
    std::snprintf(split, sizeof split, "pkg/pkg%03d.pkg", entry->splitNo);
    platform::File data = platform::File::Open(split, platform::File::Mode::kReadWrite);
    const std::string garbage(16, '\x5a');
    ASSERT_TRUE(
        data.WriteAllAt(garbage.data(), garbage.size(), entry->dataOffset + entry->storedSize / 2));
    fs::current_path(temp_.path());
  }

  fs::path Loose(const std::string& name) const {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return install() / path;
  }

  // The names in the order of the installed list.
  std::vector<std::string> InListOrder(std::vector<std::string> names) const {
    const std::string list = ReadFile(install() / "GameDataFileList.txt");
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      return list.find(a + ":") < list.find(b + ":");
    });
    return names;
  }

  std::vector<std::string> looseNames_;
};

std::string BaseName(const std::string& name) {
  return name.substr(name.rfind('\\') + 1);
}

// Damage of every kind, spread over the list. The pack check before the compare drops the
// damaged entries; the report's lines for the differences and the fetches follow the list.
TEST_F(SessionFullCheckTest, FindsEveryDifferenceInListOrder) {
  struct Damage {
    std::string name;
    enum Kind { kPackStream, kLooseBytes, kLooseShorter, kLooseMissing } kind;
  };
  const std::vector<Damage> damages = {
      {"data\\extra\\f003.bin", Damage::kPackStream},
      {"data\\extra\\f150.bin", Damage::kPackStream},
      {"data\\extra\\f" + std::to_string(kPacked - 1) + ".bin", Damage::kPackStream},
      {"data\\ui\\strings.txt", Damage::kPackStream},
      {LooseName(2), Damage::kLooseBytes},
      {LooseName(17), Damage::kLooseShorter},
      {LooseName(31), Damage::kLooseMissing},
      {"Game.bin", Damage::kLooseBytes},
  };
  std::vector<std::string> packed = kPackedNames;
  packed.insert(packed.end(), extraNames_.begin(), extraNames_.end());
  {
    std::vector<std::string> names;
    for (const Damage& d : damages) {
      names.push_back(d.name);
      switch (d.kind) {
        case Damage::kPackStream:
          ASSERT_NO_FATAL_FAILURE(DamagePackEntry(d.name));
          break;
        case Damage::kLooseBytes: {
          std::string bytes = ReadFile(Loose(d.name));
          bytes[bytes.size() / 2] ^= 0x21;
          WriteFile(Loose(d.name), bytes);
          break;
        }
        case Damage::kLooseShorter:
          fs::resize_file(Loose(d.name), fs::file_size(Loose(d.name)) - 7);
          break;
        case Damage::kLooseMissing:
          fs::remove(Loose(d.name));
          break;
      }
    }
    const size_t reportBefore = Report().size();
    testing_support::RecordingPatchHost host;
    ASSERT_TRUE(RunEngine(host, {.fullCheck = true}).completed) << Report();

    std::vector<std::string> want;
    for (const std::string& name : InListOrder(names)) want.push_back(BaseName(name));
    EXPECT_EQ(FetchedSinceLast(), want);
    EXPECT_TRUE(Installed(packed));

    // Each difference said once in the report, in list order; a same-size loose file whose
    // bytes differ is fetched without a line.
    const std::string report = Report().substr(reportBefore);
    size_t at = 0;
    for (const std::string& name : InListOrder(names)) {
      const Damage& d = *std::find_if(damages.begin(), damages.end(),
                                      [&](const Damage& x) { return x.name == name; });
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      const std::string line =
          d.kind == Damage::kPackStream     ? " " + lower + " File pkg not found"
          : d.kind == Damage::kLooseShorter ? " " + name + " File Size Modify = "
          : d.kind == Damage::kLooseMissing ? " check local File " + name + " not found"
                                            : std::string();
      if (line.empty()) continue;
      const size_t found = report.find(line, at);
      ASSERT_NE(found, std::string::npos) << line << "\nin\n" << report;
      at = found + line.size();
    }
    // The status line named the listed files in list order.
    std::vector<std::string> checking;
    for (const std::u16string& text : host.StatusTexts()) {
      if (text.rfind(u"Checking file: ", 0) == 0)
        checking.push_back(core::ToNarrow(text.substr(15)));
    }
    EXPECT_EQ(InListOrder(checking), checking);
    EXPECT_GE(checking.size(), static_cast<size_t>(kPacked + kLoose));
  }
}

TEST_F(SessionFullCheckTest, StopDuringTheCheckEndsTheSession) {
  testing_support::RecordingPatchHost host;
  std::atomic<int> checked{0};
  fs::remove(Loose(LooseName(39)));  // would be fetched had the check gone on
  const patch_session::EngineRun run =
      RunEngine(host, {.fullCheck = true}, [&](const patch::PatchNotification& n) {
        return n.message == patch::WM_PATCH_STATUS && n.text.rfind(u"Checking file: ", 0) == 0 &&
               ++checked == 50;
      });
  EXPECT_FALSE(run.completed);
  EXPECT_EQ(run.state, patch::SessionState::kStopped);
  EXPECT_EQ(checked.load(), 50);
  EXPECT_TRUE(FetchedSinceLast().empty());
}

}  // namespace
}  // namespace patch_session

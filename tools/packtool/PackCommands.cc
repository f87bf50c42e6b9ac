// list, extract, add, remove and check: the operator's view of a game folder's pack.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "pack/PackCtrl.h"
#include "pack/SplitFileFormat.h"
#include "platform/FileSystem.h"
#include "tools/packtool/Commands.h"
#include "tools/packtool/GameFolder.h"
#include "tools/packtool/WholeFile.h"

namespace packtool {
namespace {

constexpr const char16_t* kPackFolder = u".\\pkg";
constexpr int kBarWidth = 40;

int Fail(const char* what, std::string_view key) {
  std::fprintf(stderr, "packtool: %.*s: %s\n", static_cast<int>(key.size()), key.data(), what);
  return 1;
}

// Parses the options, checks the positional count and enters the game folder; the work then
// runs with the pack opened there.
template <typename Work>
int WithPack(Args args, size_t positionalCount, bool mayBeNew, Work work) {
  PackArgs parsed;
  if (!ParsePackArgs(args, &parsed) || !parsed.game || parsed.password ||
      parsed.positional.size() != positionalCount) {
    return 2;
  }
  GameFolder folder(*parsed.game);
  if (!folder.Entered()) return 1;
  pack::PackCtrl ctrl;
  if (!OpenPack(ctrl, mayBeNew)) return 1;
  return work(ctrl, folder, parsed.positional);
}

const pack::PkgFileInfo* LiveEntry(pack::PackCtrl& ctrl, std::string_view key) {
  const pack::PkgFileInfo* entry = ctrl.FileFind(Wide(key).c_str());
  return entry != nullptr && !entry->IsDeleted() ? entry : nullptr;
}

std::vector<std::string> LiveKeys(const pack::PackCtrl& ctrl) {
  std::vector<std::string> keys;
  for (const pack::PkgFileInfo* entry : ctrl.Entries()) {
    if (!entry->IsDeleted()) keys.push_back(Narrow(pack::EntryKey(*entry).View()));
  }
  return keys;
}

}  // namespace

int RunList(Args args) {
  return WithPack(args, 0, false, [](pack::PackCtrl& ctrl, const GameFolder&, const auto&) {
    for (const pack::PkgFileInfo* e : ctrl.Entries()) {
      std::printf("%s\t%u\t%u\t%08x\t%d\t%s\n", Narrow(pack::EntryKey(*e).View()).c_str(), e->size,
                  e->storedSize, e->crc, e->splitNo, e->IsDeleted() ? "deleted" : "live");
    }
    return 0;
  });
}

int RunExtract(Args args) {
  return WithPack(
      args, 2, false,
      [](pack::PackCtrl& ctrl, const GameFolder& folder, const std::vector<std::string_view>& p) {
        const pack::PkgFileInfo* entry = LiveEntry(ctrl, p[0]);
        if (entry == nullptr) return Fail("not in the pack", p[0]);
        if (!pack::split_file_format::SizeFitsStream(entry->size, entry->storedSize)) {
          return Fail("record is damaged", p[0]);
        }
        std::vector<uint8_t> bytes(entry->size);
        if (!ctrl.FileRead(entry, bytes.data(), entry->size)) return Fail("data unreadable", p[0]);
        if (core::CCrc32().Crc32cBuffer(bytes.data(), bytes.size()) != entry->crc) {
          return Fail("data does not match its CRC", p[0]);
        }
        return WriteWholeFile(folder.Outside(p[1]), bytes) ? 0 : 1;
      });
}

int RunAdd(Args args) {
  return WithPack(
      args, 2, true,
      [](pack::PackCtrl& ctrl, const GameFolder& folder, const std::vector<std::string_view>& p) {
        const std::string file = folder.Outside(p[0]);
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(file, bytes)) return 1;
        if (bytes.size() > pack::split_file_format::kMaxEntrySize) return Fail("too large", p[0]);
        if (LiveEntry(ctrl, p[1]) != nullptr) return Fail("already in the pack", p[1]);
        // A new pack gets its index first: adding appends a record to an existing one.
        if (platform::GetPathKind("pkg/pkg.idx") != platform::PathKind::kFile &&
            !ctrl.IndexSave()) {
          return Fail("index could not be written", "pkg/pkg.idx");
        }
        if (!ctrl.FileAdd(bytes.data(), static_cast<uint32_t>(bytes.size()), Wide(p[1]).c_str(),
                          platform::GetPathInfo(file).writeTime)) {
          return Fail("could not be added", p[1]);
        }
        return 0;
      });
}

int RunRemove(Args args) {
  return WithPack(
      args, 1, false,
      [](pack::PackCtrl& ctrl, const GameFolder&, const std::vector<std::string_view>& p) {
        if (LiveEntry(ctrl, p[0]) == nullptr) return Fail("not in the pack", p[0]);
        ctrl.FileRemove(Wide(p[0]).c_str(), kPackFolder);
        return 0;
      });
}

int RunCheck(Args args) {
  return WithPack(args, 0, false, [](pack::PackCtrl& ctrl, const GameFolder&, const auto&) {
    if (isatty(STDERR_FILENO)) {
      ctrl.SetProgress([](int32_t index, int32_t count, int32_t phase) {
        if (phase != 0 || count == 0) return;
        const int filled = static_cast<int>(int64_t{index + 1} * kBarWidth / count);
        std::fprintf(stderr, "\r[%-*s] %d/%d", kBarWidth, std::string(filled, '#').c_str(),
                     index + 1, count);
        if (index + 1 == count) std::fprintf(stderr, "\n");
      });
    }
    const std::vector<std::string> before = LiveKeys(ctrl);
    const int32_t records = ctrl.Entries().Count();
    ctrl.PackCheck();
    const std::vector<std::string> after = LiveKeys(ctrl);
    size_t kept = 0;
    for (const std::string& key : before) {
      if (kept < after.size() && after[kept] == key) {
        ++kept;
      } else {
        std::printf("removed\t%s\n", key.c_str());
      }
    }
    std::printf("checked %d records: %zu entries kept, %zu removed, %d deleted records dropped\n",
                records, after.size(), before.size() - after.size(),
                records - static_cast<int32_t>(before.size()));
    return 0;
  });
}

}  // namespace packtool

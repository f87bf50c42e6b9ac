// list, extract, add, remove and check: the operator's view of a game folder's pack.
#include <cstdio>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "pack/PackCtrl.h"
#include "pack/SplitFileFormat.h"
#include "platform/ByteBuffer.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/Terminal.h"
#include "tools/packtool/Commands.h"
#include "tools/packtool/GameFolder.h"
#include "tools/packtool/WholeFile.h"

namespace packtool {
namespace {

constexpr const char16_t* kPackFolder = u".\\pkg";
constexpr int kBarWidth = 40;

// Returns the failure exit code, so a command can print its message and end in one statement.
int Fail(const char* what, std::string_view key) {
  std::fprintf(stderr, "packtool: %.*s: %s\n", static_cast<int>(key.size()), key.data(), what);
  return 1;
}

// Parses the options, checks the positional count and enters the game folder; the work then
// runs with the pack opened there.
template <typename Work>
int WithPack(Args args, size_t positionalCount, bool mayBeNew, Work work) {
  // `parsed`, `folder` and `ctrl` are destroyed in reverse order, so the pack is gone before
  // GameFolder switches back to the old working folder. Declaring `ctrl` first would let it end
  // with its relative paths pointing elsewhere. A --password is refused as bad usage, since pack
  // commands take none.
  PackArgs parsed;
  if (!ParsePackArgs(args, &parsed) || !parsed.game || parsed.password ||
      parsed.positional.size() != positionalCount) {
    return 2;
  }
  GameFolder folder(*parsed.game);
  if (!folder.Entered()) return 1;
  pack::PackCtrl ctrl;
  if (!OpenPack(ctrl, mayBeNew)) return 1;
  return work(ctrl, folder, parsed);
}

// A record marked deleted counts as absent here, so extract and remove report such a key as not in
// the pack, and add may use it again.
const pack::PkgFileInfo* LiveEntry(pack::PackCtrl& ctrl, std::string_view key) {
  const pack::PkgFileInfo* entry = ctrl.FileFind(Wide(key).c_str());
  return entry != nullptr && !entry->IsDeleted() ? entry : nullptr;
}

// The keys are copied out as strings in the order of the records, so Repair can still compare them
// after PackCheck has changed the pack.
std::vector<std::string> LiveKeys(const pack::PackCtrl& ctrl) {
  std::vector<std::string> keys;
  for (const pack::PkgFileInfo* entry : ctrl.Entries()) {
    if (!entry->IsDeleted()) keys.push_back(Narrow(pack::EntryKey(*entry).View()));
  }
  return keys;
}

// Why a live entry's bytes cannot be trusted; empty when they can.
std::string EntryDamage(pack::PackCtrl& ctrl, const pack::PkgFileInfo& entry) {
  // The sizes in the record are checked against each other before entry.size is used to allocate,
  // so a damaged record is reported without a buffer of that size being made.
  if (!pack::split_file_format::SizeFitsStream(entry.size, entry.storedSize)) {
    return "record is damaged";
  }
  platform::ByteBuffer bytes(entry.size);
  if (!ctrl.FileRead(&entry, bytes.data(), entry.size)) return "data unreadable";
  // The CRC covers the bytes as FileRead returns them, entry.size of them, and not the stored
  // stream.
  if (core::CCrc32().Crc32cBuffer(bytes.data(), bytes.size()) != entry.crc) {
    return "data does not match its CRC";
  }
  return "";
}

void ShowProgress(pack::PackCtrl& ctrl) {
  if (!platform::IsTerminal(stderr)) return;
  ctrl.SetProgress([](int32_t index, int32_t count) {
    if (count == 0) return;
    const int filled = static_cast<int>(int64_t{index + 1} * kBarWidth / count);
    std::fprintf(stderr, "\r[%-*s] %d/%d", kBarWidth, std::string(filled, '#').c_str(), index + 1,
                 count);
    if (index + 1 == count) std::fprintf(stderr, "\n");
  });
}

void PrintTails(const char* what, const std::vector<pack::PackCtrl::DataTail>& tails) {
  for (const pack::PackCtrl::DataTail& tail : tails) {
    std::printf("%s\tsplit %d\t%llu bytes, the index accounts for %llu\n", what, tail.splitNo,
                static_cast<unsigned long long>(tail.actual),
                static_cast<unsigned long long>(tail.recorded));
  }
}

// The faults of the index and split list themselves, one line each (the entries' faults show
// when they are read back).
size_t PrintFileFaults(pack::PackCtrl& ctrl, const char* what) {
  size_t printed = 0;
  for (const pack::StructureFault& fault : ctrl.StructureFaults()) {
    if (fault.entry >= 0) continue;
    std::printf("%s\t%s\n", what, pack::DescribeStructureFault(fault).c_str());
    ++printed;
  }
  return printed;
}

// Reads every live entry back and reports; writes nothing. 1 when anything is damaged.
int CheckOnly(pack::PackCtrl& ctrl) {
  const int32_t records = ctrl.Entries().Count();
  size_t live = 0;
  const size_t fileFaults = PrintFileFaults(ctrl, "damaged");
  size_t damaged = 0;
  for (const pack::PkgFileInfo* entry : ctrl.Entries()) {
    if (entry->IsDeleted()) continue;
    ++live;
    const std::string damage = EntryDamage(ctrl, *entry);
    if (damage.empty()) continue;
    ++damaged;
    std::printf("damaged\t%s\t%s\n", Narrow(pack::EntryKey(*entry).View()).c_str(), damage.c_str());
  }
  const std::vector<pack::PackCtrl::DataTail> tails = ctrl.DataTails();
  PrintTails("tail", tails);
  std::printf("checked %d records: %zu entries whole, %zu damaged, %zu data tails, %d deleted\n",
              records, live - damaged, damaged, tails.size(), records - static_cast<int32_t>(live));
  if (fileFaults + damaged + tails.size() > 0) {
    std::fprintf(stderr, "packtool: the pack is damaged; \"check --repair\" removes what is\n");
    return 1;
  }
  return 0;
}

// The launcher's own repair, under the folder's lock (only its holder may cut tails): every entry
// read back and the ones that fail removed, then the split tails cut back to the index.
int Repair(pack::PackCtrl& ctrl) {
  const platform::FolderLock lock = platform::FolderLock::Acquire(".");
  if (!lock.Held()) {
    std::fprintf(stderr, "packtool: the game folder is in use (process %d)\n",
                 static_cast<int>(lock.HolderPid()));
    return 1;
  }
  ShowProgress(ctrl);
  // The pack check rebuilds a split list that disagrees with the index and drops a torn record.
  PrintFileFaults(ctrl, "mended");
  const std::vector<std::string> before = LiveKeys(ctrl);
  const int32_t records = ctrl.Entries().Count();
  ctrl.PackCheck();
  const std::vector<std::string> after = LiveKeys(ctrl);
  // After the check: the streams of the records it dropped may end a split as well.
  PrintTails("cut", ctrl.DataTailsCut());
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
}

}  // namespace

int RunList(Args args) {
  return WithPack(args, 0, false, [](pack::PackCtrl& ctrl, const GameFolder&, const PackArgs&) {
    // Deleted records are listed as well, marked in the last column. The columns are separated by
    // tabs and the entries' data is not read, so a damaged entry still shows as live.
    for (const pack::PkgFileInfo* e : ctrl.Entries()) {
      std::printf("%s\t%u\t%u\t%08x\t%d\t%s\n", Narrow(pack::EntryKey(*e).View()).c_str(), e->size,
                  e->storedSize, e->crc, e->splitNo, e->IsDeleted() ? "deleted" : "live");
    }
    return 0;
  });
}

int RunExtract(Args args) {
  return WithPack(args, 2, false,
                  [](pack::PackCtrl& ctrl, const GameFolder& folder, const PackArgs& args) {
                    const std::vector<std::string_view>& p = args.positional;
                    const pack::PkgFileInfo* entry = LiveEntry(ctrl, p[0]);
                    if (entry == nullptr) return Fail("not in the pack", p[0]);
                    // The check comes before OUT is opened, so a damaged entry leaves an existing
                    // file there untouched.
                    if (const std::string damage = EntryDamage(ctrl, *entry); !damage.empty()) {
                      return Fail(damage.c_str(), p[0]);
                    }
                    // EntryDamage keeps its buffer to itself, so the bytes are read a second time
                    // for writing.
                    platform::ByteBuffer bytes(entry->size);
                    if (!ctrl.FileRead(entry, bytes.data(), entry->size))
                      return Fail("data unreadable", p[0]);
                    return WriteWholeFile(folder.Outside(p[1]), bytes) ? 0 : 1;
                  });
}

int RunAdd(Args args) {
  return WithPack(
      args, 2, true, [](pack::PackCtrl& ctrl, const GameFolder& folder, const PackArgs& args) {
        const std::vector<std::string_view>& p = args.positional;
        // FILE is resolved against the folder the tool was started in, while KEY is a name inside
        // the pack and is used as given. "-" passes through unchanged, which the time choice below
        // depends on.
        const std::string file = folder.Outside(p[0]);
        platform::ByteBuffer bytes;
        if (!ReadWholeFile(file, bytes)) return 1;
        // The limit is tested on the full size_t, before the size is narrowed to uint32_t for
        // FileAdd.
        if (bytes.size() > pack::split_file_format::kMaxEntrySize) return Fail("too large", p[0]);
        // An existing entry is not replaced; the operator has to remove it first.
        if (LiveEntry(ctrl, p[1]) != nullptr) return Fail("already in the pack", p[1]);
        // A new pack gets its index first: adding appends a record to an existing one.
        if (platform::GetPathKind("pkg/pkg.idx") != platform::PathKind::kFile &&
            !ctrl.IndexSave()) {
          return Fail("index could not be written", "pkg/pkg.idx");
        }
        // The entry takes the file's write time. Standard input has none, so the current time
        // stands in for it.
        if (!ctrl.FileAdd(bytes.data(), static_cast<uint32_t>(bytes.size()), Wide(p[1]).c_str(),
                          file == kStandardStream ? platform::Now()
                                                  : platform::GetPathInfo(file).writeTime)) {
          return Fail("could not be added", p[1]);
        }
        return 0;
      });
}

int RunRemove(Args args) {
  return WithPack(args, 1, false,
                  [](pack::PackCtrl& ctrl, const GameFolder&, const PackArgs& args) {
                    const std::vector<std::string_view>& p = args.positional;
                    // Looked up beforehand so that a wrong key gives a message and exit code 1.
                    if (LiveEntry(ctrl, p[0]) == nullptr) return Fail("not in the pack", p[0]);
                    ctrl.FileRemove(Wide(p[0]).c_str(), kPackFolder);
                    return 0;
                  });
}

int RunCheck(Args args) {
  return WithPack(args, 0, false, [](pack::PackCtrl& ctrl, const GameFolder&, const PackArgs& p) {
    return p.repair ? Repair(ctrl) : CheckOnly(ctrl);
  });
}

}  // namespace packtool

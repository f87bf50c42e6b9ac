/*
 * Compares a served data directory with a release record and gathers messages for what differs
 * instead of stopping at the first. CheckServedRelease works through the version line, the two
 * list packages, their merged entries and the delete list on the calling thread, then spreads the
 * package files over worker threads. Both lists are parsed into one shared FileListMap, so their
 * order matters and the entry comparison has to follow both. DigestPackageFile does the hashing
 * and unpacking for the workers and can also be called alone.
 */
#include "tools/patch-publish/ReleaseCheck.h"

#include <atomic>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "core/Tinystr.h"
#include "pack/PackageCipherRule.h"
#include "pack/PackageReader.h"
#include "pack/SplitFileFormat.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/PackageUnpack.h"
#include "platform/AtomicFile.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSmallFile = 256u << 20;  // lists and the delete list

// List entries and record entries are both looked up by this normalised wide form, so two
// spellings that normalise alike meet under one key.
std::u16string PathKey(std::string_view name) {
  core::Tinystr key(core::ToWide(name));
  key.PathNormalize();
  return std::u16string(key.View());
}

// The text a list package (read whole into `bytes`; deciphered in place if it were enciphered,
// which lists are not) unpacks to; false when it does not unpack to its record's size and CRC.
bool UnpackList(std::string* bytes, std::string* text) {
  pack::PackageReader reader(reinterpret_cast<uint8_t*>(bytes->data()), bytes->size());
  // The check has to succeed before the record's size is used to size the buffer below.
  if (reader.Check(0, static_cast<uint32_t>(kMaxSmallFile)) != pack::PackageReader::Status::kOk) {
    return false;
  }
  text->assign(reader.Record().size, '\0');
  const pack::PackageReader::Decoded decoded = reader.Decode(
      0, nullptr, reinterpret_cast<uint8_t*>(text->data()), static_cast<uint32_t>(text->size()));
  return decoded.status == pack::PackageReader::Status::kOk && decoded.crc == reader.Record().crc;
}

// A list that cannot be read or unpacked ends the check, as there is no text to parse. A wrong
// digest is only noted: the list is still parsed, so its entries are compared too, and one list
// can give two messages.
void CheckList(const fs::path& dataDir, const char* listName, const patch::Sha256Digest& text,
               const patch::Sha256Digest& package, patch::FileListMap* lists,
               std::vector<std::string>* mismatches) {
  const fs::path path = dataDir / ListPackageName(listName);
  std::string bytes;
  if (const int rc = platform::ReadWholeFile(path.string(), kMaxSmallFile, &bytes); rc != 0) {
    mismatches->push_back(path.filename().string() + ": " + std::generic_category().message(rc));
    return;
  }
  // Hashed before UnpackList, which gets the same buffer writable and may change it in place.
  if (patch::Sha256Of(bytes) != package) {
    mismatches->push_back(path.filename().string() + ": the package differs from the record");
  }
  std::string listText;
  if (!UnpackList(&bytes, &listText)) {
    mismatches->push_back(path.filename().string() + ": does not unpack");
    return;
  }
  if (patch::Sha256Of(listText) != text) {
    mismatches->push_back(std::string(listName) + ": the list differs from the record");
  }
  patch::ParseFileListText(*lists, listText);
}

// The lists' merged entries against the record's entries.
void CheckEntries(const patch::FileListMap& lists, const patch::ReleaseContents& record,
                  std::vector<std::string>* mismatches) {
  // The pointers lead into record.entries, which must not change while this map is in use. Of two
  // entries with the same key the later one stays.
  std::map<std::u16string, const patch::ReleaseEntry*> byKey;
  for (const patch::ReleaseEntry& entry : record.entries) byKey[PathKey(entry.name)] = &entry;
  std::set<std::u16string> listed;
  for (const patch::FILELIST* entry : lists.Entries()) {
    const std::string name = core::ToNarrow(entry->name.View());
    const std::u16string key = PathKey(name);
    listed.insert(key);
    // The key finds the entry, then the exact names are compared, so a name that differs only in
    // what normalising evens out is still reported. A negative size has its own test because the
    // cast would turn -1 into 18446744073709551615.
    const auto found = byKey.find(key);
    if (found == byKey.end()) {
      mismatches->push_back(name + ": listed but not in the record");
    } else if (found->second->name != name ||
               found->second->size != static_cast<uint64_t>(entry->size) || entry->size < 0) {
      mismatches->push_back(name + ": the list's name or size differs from the record");
    }
  }
  // The other direction: record entries that neither list named. When a list could not be read,
  // the entries only it holds turn up here as well.
  for (const auto& [key, entry] : byKey) {
    if (listed.count(key) == 0)
      mismatches->push_back(entry->name + ": in the record but not listed");
  }
}

std::string CheckFile(const fs::path& dataDir, const patch::ReleaseEntry& entry) {
  const std::string served = ServerPathOf(PackageRemotePath(entry.name));
  // The rule is asked about the unpacked path, not the served one, whose file name carries the
  // added "_".
  const bool enciphered =
      pack::PackageEnciphered(patch::UnpackedPath(u".\\", core::ToWide(entry.name)));
  PackageDigests digests;
  const std::string error = DigestPackageFile(dataDir / served, enciphered, &digests);
  // The flag is also set when unpacking failed, so a changed package is reported as differing from
  // the record and not as one that does not unpack.
  if (digests.read && digests.package != entry.package) {
    return served + ": the package differs from the record";
  }
  // Left for this message are files that could not be read and packages that match their digest
  // yet do not unpack.
  if (!error.empty()) return entry.name + ": " + error;
  if (digests.size != entry.size || digests.installed != entry.installed) {
    return entry.name + ": the package unpacks to other bytes than the record names";
  }
  return "";
}

}  // namespace

std::string ListPackageName(std::string_view listName) {
  return "_" + std::string(listName);
}

std::string DigestPackageFile(const fs::path& package, bool enciphered, PackageDigests* digests) {
  std::string bytes;
  if (const int rc = platform::ReadWholeFile(
          package.string(), pack::split_file_format::kMaxStoredSize + 4096, &bytes);
      rc != 0) {
    return package.string() + ": " + std::generic_category().message(rc);
  }
  // Taken from the bytes as served, before Decode gets the buffer, since deciphering may happen in
  // place. The flag is set before the package is checked, so the caller can use this digest even
  // after a later failure.
  digests->package = patch::Sha256Of(bytes);
  digests->read = true;
  pack::PackageReader reader(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  if (reader.Check(0, pack::split_file_format::kMaxEntrySize) != pack::PackageReader::Status::kOk) {
    return package.string() + ": not a package";
  }
  std::vector<uint8_t> unpacked(reader.Record().size);
  const std::string& password = core::Deployment().dataPackagePassword;
  const pack::PackageReader::Decoded decoded =
      reader.Decode(0, enciphered ? password.c_str() : nullptr, unpacked.data(),
                    static_cast<uint32_t>(unpacked.size()));
  if (decoded.status != pack::PackageReader::Status::kOk) {
    return package.string() + ": does not unpack";
  }
  digests->installed = patch::Sha256Of(unpacked);
  digests->size = unpacked.size();
  return "";
}

std::vector<std::string> CheckServedRelease(const fs::path& dataDir, std::string_view versionLine,
                                            const patch::ReleaseContents& record,
                                            unsigned workers) {
  std::vector<std::string> mismatches;
  // The text is compared first because it gives the clearer message; the digest is looked at only
  // when the line names the record's directory.
  if (versionLine != VersionLine(record.dataDir)) {
    mismatches.push_back(std::string(kVersionFile) + ": names \"" + std::string(versionLine) +
                         "\", the record data directory " + record.dataDir);
  } else if (patch::Sha256Of(versionLine) != record.digests.versionLine) {
    mismatches.push_back(std::string(kVersionFile) + ": the line differs from the record");
  }
  patch::FileListMap lists;
  // The main list goes first so that the translate list's entries override its entries in the
  // shared map.
  CheckList(dataDir, kMainListName, record.digests.mainList, record.digests.mainListPackage, &lists,
            &mismatches);
  CheckList(dataDir, kTranslateListName, record.digests.translateList,
            record.digests.translateListPackage, &lists, &mismatches);
  CheckEntries(lists, record, &mismatches);
  std::string deleteList;
  if (const int rc =
          platform::ReadWholeFile((dataDir / kDeleteListName).string(), kMaxSmallFile, &deleteList);
      rc != 0) {
    mismatches.push_back(std::string(kDeleteListName) + ": " + std::generic_category().message(rc));
  } else if (patch::Sha256Of(deleteList) != record.digests.deleteList) {
    mismatches.push_back(std::string(kDeleteListName) + ": differs from the record");
  }

  // One slot per entry, sized before a thread starts: each worker writes only the slots of the
  // indexes it drew, so no lock is needed, and the messages come out in record order whatever the
  // timing.
  std::vector<std::string> fileErrors(record.entries.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The atomic increment hands each index to one worker; a worker ends when it draws an index
    // past the last entry.
    for (size_t i = next++; i < record.entries.size(); i = next++) {
      fileErrors[i] = CheckFile(dataDir, record.entries[i]);
    }
  };
  std::vector<std::thread> threads;
  // The caller is a worker too, so 4 workers start 3 threads, and 0 or 1 starts none.
  for (unsigned w = 1; w < std::max(1u, workers); ++w) threads.emplace_back(work);
  work();
  // The slots may be read only after all threads have ended.
  for (std::thread& thread : threads) thread.join();
  for (std::string& error : fileErrors) {
    if (!error.empty()) mismatches.push_back(std::move(error));
  }
  return mismatches;
}

}  // namespace publish

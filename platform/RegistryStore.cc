/*
 * Answers each call by parsing the whole file into a RegistryContents; nothing is cached between
 * calls. Queries go through Load() alone and take no lock, since a writer replaces the file by
 * rename. Changes pass a lambda to Transact(), which runs it on freshly loaded contents under the
 * lock. Key and value names are checked before either path touches the file.
 */
#include "platform/RegistryStore.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/AtomicFile.h"
#include "platform/UniqueFd.h"
#include "platform/XdgFolders.h"

namespace platform {
namespace {

// The part before the last slash: "/a/registry" gives "/a", "/registry" gives "/", and a bare
// "registry" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string RegistryStore::DefaultPath() {
  const std::string folder = LauncherConfigFolder();
  return folder.empty() ? std::string() : folder + "/registry";
}

RegistryStatus RegistryStore::Load(RegistryContents* contents) const {
  std::string text;
  const int error = ReadWholeFile(path_, kMaxFileBytes, &text);
  // A missing file must not be an error, or the first CreateKey() could never create it.
  if (error == ENOENT) {
    *contents = RegistryContents();
    return RegistryStatus::kOk;
  }
  if (error == EFBIG) return RegistryStatus::kTooLarge;
  if (error != 0) return RegistryStatus::kIoError;
  return RegistryContents::FromText(text, contents) == 0 ? RegistryStatus::kOk
                                                         : RegistryStatus::kCorrupt;
}

// `change` edits the loaded contents and returns a status; anything but kOk drops the edits,
// because only the copy in memory was touched.
template <typename Change>
RegistryStatus RegistryStore::Transact(Change change) {
  if (path_.empty()) return RegistryStatus::kIoError;
  if (MakeFolders(FolderOf(path_)) != 0) return RegistryStatus::kIoError;
  // The lock sits on a separate file because each write renames a new file over path_: a lock on
  // the old one would not stop a process that opens the new one. Closing the descriptor, on any
  // return, releases it.
  const std::string lockPath = path_ + ".lock";
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.IsValid()) return RegistryStatus::kIoError;
  int rc;
  do {
    rc = flock(lock.Get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return RegistryStatus::kIoError;

  RegistryContents contents;
  RegistryStatus status = Load(&contents);
  // Leaving here on kCorrupt or kTooLarge keeps a file that could not be parsed from being
  // replaced.
  if (status != RegistryStatus::kOk) return status;
  const std::string before = contents.ToText();
  status = change(contents);
  if (status != RegistryStatus::kOk) return status;
  const std::string text = contents.ToText();
  if (text == before) return RegistryStatus::kOk;  // a refresh that changes nothing
  // Load() reads with the same limit, so a larger file would make every later call fail.
  if (text.size() > kMaxFileBytes) return RegistryStatus::kTooLarge;
  return WriteFileAtomically(path_, text, 0600) == 0 ? RegistryStatus::kOk
                                                     : RegistryStatus::kIoError;
}

RegistryStatus RegistryStore::KeyExists(RegistryHive hive, std::string_view key) const {
  if (!RegistryContents::IsValidKeyPath(key)) return RegistryStatus::kBadName;
  RegistryContents contents;
  const RegistryStatus status = Load(&contents);
  if (status != RegistryStatus::kOk) return status;
  return contents.FindKey(hive, key) ? RegistryStatus::kOk : RegistryStatus::kNotFound;
}

RegistryStatus RegistryStore::ReadValue(RegistryHive hive, std::string_view key,
                                        std::string_view name, std::string* data) const {
  data->clear();
  if (!RegistryContents::IsValidKeyPath(key) || !RegistryContents::IsValidValueName(name)) {
    return RegistryStatus::kBadName;
  }
  RegistryContents contents;
  const RegistryStatus status = Load(&contents);
  if (status != RegistryStatus::kOk) return status;
  const RegistryKey* found = contents.FindKey(hive, key);
  const RegistryValue* value = found ? RegistryContents::FindValue(*found, name) : nullptr;
  if (!value) return RegistryStatus::kNotFound;
  *data = value->data;
  return RegistryStatus::kOk;
}

RegistryStatus RegistryStore::CreateKey(RegistryHive hive, std::string_view key) {
  if (!RegistryContents::IsValidKeyPath(key)) return RegistryStatus::kBadName;
  return Transact([&](RegistryContents& contents) {
    contents.AddKey(hive, key);
    return RegistryStatus::kOk;
  });
}

RegistryStatus RegistryStore::SetValue(RegistryHive hive, std::string_view key,
                                       std::string_view name, std::string_view data) {
  if (!RegistryContents::IsValidKeyPath(key) || !RegistryContents::IsValidValueName(name)) {
    return RegistryStatus::kBadName;
  }
  if (data.size() > RegistryContents::kMaxDataBytes) return RegistryStatus::kTooLarge;
  return Transact([&](RegistryContents& contents) {
    // RegistryContents::SetValue() requires the key, so its presence is checked under the same
    // lock as the change.
    if (!contents.FindKey(hive, key)) return RegistryStatus::kNotFound;
    contents.SetValue(hive, key, name, data);
    return RegistryStatus::kOk;
  });
}

}  // namespace platform

// The launcher's registry: a small key-value store of our own that holds the values the
// Windows launcher keeps under HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (the installation
// path, the "regpath.ini" entries, the URL protocol keys). See RegistryContents.h for keys,
// values and the file's text form.
//
// The store is one file, by default "<XDG config>/moonridge-launcher/registry" (per user:
// Linux has no machine-wide place a user program may write). Every call reads the file
// afresh; a missing file is an empty registry. Every change is one transaction: take an
// exclusive lock on "<file>.lock", read, change, write the whole file beside it, flush and
// rename it over the old one (platform/AtomicFile.h). Two launchers changing the store at
// once therefore never lose each other's values, and a crash leaves the old or the new file.
// A call that changes nothing (a value set to the data it holds, a key that exists) writes
// nothing: it takes the lock, reads and returns kOk, leaving the file as it was. The launcher
// sets the same values on every start.
//
// The calls follow the registry's rules where the start-up relies on them: a value can only
// be set on a key that exists (kNotFound otherwise), CreateKey creates missing parents and
// keeps an existing key. Every write is already on disk when it returns, so the registry's
// "flush the key" needs no call of its own.
//
// Failure: a file that is not in the text form (kCorrupt) is never overwritten: changes
// are refused until someone repairs or removes it, so nothing in it is lost. Results are
// values; no exceptions. Thread-safe and process-safe (the file lock).
#pragma once

#include <string>
#include <string_view>

#include "platform/RegistryContents.h"

namespace platform {

enum class RegistryStatus {
  kOk,
  kNotFound,  // no such key, or no such value
  kBadName,   // an invalid key path or value name (see RegistryContents)
  kTooLarge,  // data over the value limit, or the file over kMaxFileBytes
  kCorrupt,   // the file is not in the store's text form
  kIoError,   // the file or its folder could not be read or written
};

class RegistryStore {
 public:
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // "<LauncherConfigFolder()>/registry"; empty when there is no home folder.
  static std::string DefaultPath();

  explicit RegistryStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // kOk when the key exists.
  RegistryStatus KeyExists(RegistryHive hive, std::string_view key) const;
  // Reads a value's data into `data` (left empty unless kOk).
  RegistryStatus ReadValue(RegistryHive hive, std::string_view key, std::string_view name,
                           std::string* data) const;
  // Creates the key and its missing parents, creating the file and its folder when needed.
  RegistryStatus CreateKey(RegistryHive hive, std::string_view key);
  // Sets (creates or replaces) a string value of an existing key.
  RegistryStatus SetValue(RegistryHive hive, std::string_view key, std::string_view name,
                          std::string_view data);

 private:
  RegistryStatus Load(RegistryContents* contents) const;
  template <typename Change>
  RegistryStatus Transact(Change change);

  std::string path_;
};

}  // namespace platform

// What the last publish left on the server, read back so that unchanged files keep their
// packages.
//
// Load() reads "<version folder>/version.txt", finds the data directory its line names (which
// must lie inside the remote folder) and reads the two packaged lists there with the launcher's
// own readers, the translate list overriding the main list as in the launcher. Find() gives
// the previous entry of a list name together with the path of its package, when that package
// is still there. A server without a usable previous publish simply has no entries: Load()
// then returns false with a note saying why (not an error: the first publish has none).
//
// Single-threaded; after Load() the object is only read, so workers may call Find()
// concurrently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace publish {

struct PreviousEntry {
  std::string name;
  int64_t time = 0;
  int32_t size = 0;
  uint32_t crc = 0;
  std::filesystem::path package;
};

class PreviousPublish {
 public:
  bool Load(const std::filesystem::path& root, std::string_view remoteFolder, std::string* note);
  // The same for the data directory `dataDir` itself, whatever version.txt names.
  bool LoadDataDir(const std::filesystem::path& dataDir, std::string* note);

  // The previous entry of exactly this list name whose package still exists.
  std::optional<PreviousEntry> Find(std::string_view name) const;
  const std::filesystem::path& DataDir() const { return m_dataDir; }
  // Every previous entry by path key, the translate list's overriding the main list's.
  const std::map<std::string, PreviousEntry>& Entries() const { return m_entries; }

 private:
  std::filesystem::path m_dataDir;
  std::map<std::string, PreviousEntry> m_entries;  // by path key
};

// Reads the list inside package `package` (a "_"-prefixed list package) into `text`.
bool ReadListPackage(const std::filesystem::path& package, std::string* text);

}  // namespace publish

// The keys and string values of the launcher's registry store (see RegistryStore.h), in
// memory, and the text form they are kept in on disk.
//
// Two hives stand in for the Windows ones the launcher uses: HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT. A key path is a "\"-separated list of non-empty names below its hive
// ("SOFTWARE\\Tessmoor"); a value has a name (empty: the key's default value) and string
// data. Key and value names compare ignoring ASCII letter case, as the registry does; the
// spelling first used is kept. Only string values exist: the launcher writes no others.
//
// Text form (UTF-8, LF line ends), written by ToText() and read back by FromText():
//
//   # launcher registry 1                  the header line, exactly
//   [HKEY_CLASSES_ROOT\CorvaneTSM]         a key: hive name, "\", key path, in brackets
//   =URL:Corvane Protocol                  a value of the key above: name "=" data
//   URL Protocol=
//
// Blank lines are ignored. In hive names, key paths, value names and data, the bytes below
// 0x20, 0x7F and "%", "=", "[", "]" are written as "%" and two upper-case hex digits. Every
// key is listed, parents before children, in the order they were created.
//
// Limits: key paths and value names at most kMaxNameBytes bytes, data at most kMaxDataBytes.
// A value type, not thread-safe; one owner at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryHive { kLocalMachine, kClassesRoot };

// "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT".
std::string_view HiveName(RegistryHive hive);

struct RegistryValue {
  std::string name;
  std::string data;
};

struct RegistryKey {
  RegistryHive hive;
  std::string path;
  std::vector<RegistryValue> values;
};

class RegistryContents {
 public:
  static constexpr size_t kMaxNameBytes = 1024;
  static constexpr size_t kMaxDataBytes = 65536;

  // Whether `path` is a valid key path: non-empty names separated by single "\", at most
  // kMaxNameBytes bytes, no NUL.
  static bool IsValidKeyPath(std::string_view path);
  static bool IsValidValueName(std::string_view name);

  const RegistryKey* FindKey(RegistryHive hive, std::string_view path) const;
  // Creates the key and every missing key above it; an existing key is returned as it is.
  // `path` must be valid.
  RegistryKey& AddKey(RegistryHive hive, std::string_view path);
  // Sets the value on the key (which must exist and `name` be valid), replacing the data of
  // a value of the same name.
  void SetValue(RegistryHive hive, std::string_view path, std::string_view name,
                std::string_view data);
  static const RegistryValue* FindValue(const RegistryKey& key, std::string_view name);

  const std::vector<RegistryKey>& keys() const { return keys_; }

  std::string ToText() const;
  // Reads the text form into `out` (replacing its contents). Returns 0 on success, or the
  // 1-based number of the first line that is not valid (then `out` is empty).
  static size_t FromText(std::string_view text, RegistryContents* out);

 private:
  RegistryKey* Find(RegistryHive hive, std::string_view path);

  std::vector<RegistryKey> keys_;
};

}  // namespace platform

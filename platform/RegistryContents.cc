/*
 * Keeps registry keys and their values in memory and converts them to and from a line-based text.
 * ToText writes a header, then each key line followed by its value lines, escaping the bytes that
 * would break this layout. FromText reads the same layout into a separate object, using AddKey for
 * key lines and SetValue for value lines, and hands it over only when the whole text is good.
 * Lookups ignore letter case, while the stored spelling is the one first added.
 */
#include "platform/RegistryContents.h"

#include <strings.h>

#include <optional>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kHeader = "# launcher registry 1";
constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";

// strncasecmp stops at a NUL, so the names must hold none to be compared in full; the two IsValid
// checks reject such names.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Line feeds fall under the control characters, so an escaped text stays on one line. Bytes from
// 0x80 up pass unchanged, which leaves UTF-8 readable.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

void AppendEscaped(std::string* out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      // For example "=" is 0x3D and becomes "%3D".
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    } else {
      out->push_back(ch);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes AppendEscaped; nullopt for a broken escape or a byte that should have been escaped.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '%') {
      if (NeedsEscape(c)) return std::nullopt;
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow the percent sign: "%3" has size 2, so at i = 0 the test 2 >= 2
    // rejects it.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// Hive names must match in exact letter case, unlike key paths.
std::optional<RegistryHive> HiveFromName(std::string_view name) {
  if (name == kLocalMachine) return RegistryHive::kLocalMachine;
  if (name == kClassesRoot) return RegistryHive::kClassesRoot;
  return std::nullopt;
}

}  // namespace

std::string_view HiveName(RegistryHive hive) {
  return hive == RegistryHive::kLocalMachine ? kLocalMachine : kClassesRoot;
}

bool RegistryContents::IsValidKeyPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxNameBytes) return false;
  if (path.front() == '\\' || path.back() == '\\') return false;
  // A doubled backslash would mean a key with an empty name in the middle of the path.
  if (path.find("\\\\") != std::string_view::npos) return false;
  return path.find('\0') == std::string_view::npos;
}

bool RegistryContents::IsValidValueName(std::string_view name) {
  // Unlike a key path, a value name may be empty.
  return name.size() <= kMaxNameBytes && name.find('\0') == std::string_view::npos;
}

const RegistryKey* RegistryContents::FindKey(RegistryHive hive, std::string_view path) const {
  for (const RegistryKey& key : keys_) {
    if (key.hive == hive && SameName(key.path, path)) return &key;
  }
  return nullptr;
}

RegistryKey* RegistryContents::Find(RegistryHive hive, std::string_view path) {
  return const_cast<RegistryKey*>(std::as_const(*this).FindKey(hive, path));
}

// Returns the existing key or appends a new one. For "A\B\C" it adds "A" and "A\B" where they are
// missing, then "A\B\C".
RegistryKey& RegistryContents::AddKey(RegistryHive hive, std::string_view path) {
  // Parents first, so that the text lists them before their children.
  for (size_t slash = path.find('\\'); slash != std::string_view::npos;
       slash = path.find('\\', slash + 1)) {
    if (!Find(hive, path.substr(0, slash))) {
      keys_.push_back({hive, std::string(path.substr(0, slash)), {}});
    }
  }
  if (RegistryKey* key = Find(hive, path)) return *key;
  keys_.push_back({hive, std::string(path), {}});
  return keys_.back();
}

void RegistryContents::SetValue(RegistryHive hive, std::string_view path, std::string_view name,
                                std::string_view data) {
  // The key must already exist, as SetValue does not create it; FromText calls AddKey at the key
  // line first.
  RegistryKey* key = Find(hive, path);
  for (RegistryValue& value : key->values) {
    if (SameName(value.name, name)) {
      // A repeated name replaces the data but keeps the value's place and first spelling, so the
      // last of several duplicates wins.
      value.data.assign(data);
      return;
    }
  }
  key->values.push_back({std::string(name), std::string(data)});
}

const RegistryValue* RegistryContents::FindValue(const RegistryKey& key, std::string_view name) {
  for (const RegistryValue& value : key.values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

std::string RegistryContents::ToText() const {
  std::string text(kHeader);
  text.push_back('\n');
  for (const RegistryKey& key : keys_) {
    text.push_back('[');
    text.append(HiveName(key.hive));
    text.push_back('\\');
    AppendEscaped(&text, key.path);
    text.append("]\n");
    for (const RegistryValue& value : key.values) {
      AppendEscaped(&text, value.name);
      text.push_back('=');
      AppendEscaped(&text, value.data);
      text.push_back('\n');
    }
  }
  return text;
}

size_t RegistryContents::FromText(std::string_view text, RegistryContents* out) {
  RegistryContents contents;
  // The key that value lines belong to: its hive and path (none before the first key line).
  std::optional<std::pair<RegistryHive, std::string>> current;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    // Without a line feed, end is npos and the line is the whole rest, so the last line needs no
    // terminator.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    bool good = true;
    if (lineNumber == 1) {
      good = line == kHeader;
    } else if (line.empty()) {
      // Blank lines are skipped but still counted, so a reported number matches the text.
      continue;
    } else if (line.front() == '[') {
      const size_t slash = line.find('\\');
      good = line.back() == ']' && slash != std::string_view::npos;
      if (good) {
        const auto hive = HiveFromName(line.substr(1, slash - 1));
        // In "[HKEY_CLASSES_ROOT\A]" the slash is at 18 and the size is 21, so the path has 21 -
        // 18 - 2 = 1 byte. An empty path fails IsValidKeyPath.
        const auto path = Unescape(line.substr(slash + 1, line.size() - slash - 2));
        good = hive && path && IsValidKeyPath(*path);
        if (good) {
          contents.AddKey(*hive, *path);
          current.emplace(*hive, *path);
        }
      }
    } else {
      // The first "=" is the separator, because one inside a name or data is written as "%3D".
      const size_t equals = line.find('=');
      good = current.has_value() && equals != std::string_view::npos;
      if (good) {
        const auto name = Unescape(line.substr(0, equals));
        const auto data = Unescape(line.substr(equals + 1));
        // The size limits apply to the unescaped bytes. Data may contain a NUL, given as "%00"; a
        // name may not.
        good = name && data && IsValidValueName(*name) && data->size() <= kMaxDataBytes;
        if (good) contents.SetValue(current->first, current->second, *name, *data);
      }
    }
    if (!good) {
      *out = RegistryContents();
      // Everything read so far is dropped, and the 1-based number of the bad line is returned; 0
      // is left to mean success.
      return lineNumber;
    }
  }
  if (lineNumber == 0) {  // not even the header
    *out = RegistryContents();
    return 1;
  }
  *out = std::move(contents);
  return 0;
}

}  // namespace platform

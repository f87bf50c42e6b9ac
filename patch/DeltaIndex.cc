#include "patch/DeltaIndex.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "core/TextCodec.h"
#include "patch/DeltaCodec.h"
#include "patch/SafeGamePath.h"

namespace patch {
namespace {

constexpr size_t kFields = 6;
constexpr size_t kMaxLine = kMaxVersionName + kMaxDeltaName + 2 * 20 + 8 + 64 + 6;

bool Before(const DeltaEntry& a, const DeltaEntry& b) {
  return std::tie(a.name, a.baseVersion) < std::tie(b.name, b.baseVersion);
}

bool IsVersionName(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionName) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool ParseDecimal(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value <= limit;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view text, uint8_t* out, size_t bytes) {
  if (text.size() != 2 * bytes) return false;
  for (size_t i = 0; i < bytes; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// Empty or the cause.
std::string ParseLine(std::string_view line, DeltaEntry* entry) {
  std::string_view fields[kFields];
  size_t count = 0;
  for (;;) {
    const size_t tab = line.find('\t');
    if (count == kFields) return "too many fields";
    fields[count++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (count != kFields) return "too few fields";
  if (!IsVersionName(fields[0])) return "bad base version";
  if (fields[1].empty() || fields[1].size() > kMaxDeltaName ||
      std::any_of(fields[1].begin(), fields[1].end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
      !IsSafeGamePath(core::ToWide(fields[1]))) {
    return "bad name";
  }
  if (!ParseDecimal(fields[2], kMaxDeltaFile, &entry->baseSize)) return "bad base size";
  uint8_t crc[4];
  if (!ParseHex(fields[3], crc, sizeof crc)) return "bad base crc";
  if (!ParseDecimal(fields[4], kMaxDeltaBytes, &entry->deltaSize) || entry->deltaSize == 0) {
    return "bad delta size";
  }
  if (!ParseHex(fields[5], entry->deltaDigest.data(), entry->deltaDigest.size())) {
    return "bad delta sha256";
  }
  entry->baseVersion = fields[0];
  entry->name = fields[1];
  entry->baseCrc = uint32_t{crc[0]} << 24 | uint32_t{crc[1]} << 16 | uint32_t{crc[2]} << 8 | crc[3];
  return "";
}

}  // namespace

std::vector<const DeltaEntry*> DeltaIndex::ForName(std::string_view name) const {
  std::vector<const DeltaEntry*> found;
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const DeltaEntry& entry, std::string_view key) {
                               return std::string_view(entry.name) < key;
                             });
  for (; it != entries.end() && it->name == name; ++it) found.push_back(&*it);
  return found;
}

std::string ParseDeltaIndex(std::string_view text, DeltaIndex* index) {
  if (text.size() > kMaxIndexBytes) return "line 1: the index is too large";
  DeltaIndex parsed;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (number == 1) {
      if (line != kDeltaIndexHeader) return where + "not a delta index";
      continue;
    }
    if (line.size() > kMaxLine) return where + "too long";
    DeltaEntry entry;
    if (std::string cause = ParseLine(line, &entry); !cause.empty()) return where + cause;
    if (!parsed.entries.empty() && !Before(parsed.entries.back(), entry)) {
      return where + "out of order or repeated";
    }
    parsed.entries.push_back(std::move(entry));
  }
  if (number == 0) return "line 1: not a delta index";
  *index = std::move(parsed);
  return "";
}

std::string FormatDeltaIndex(DeltaIndex index) {
  std::sort(index.entries.begin(), index.entries.end(), Before);
  std::string text(kDeltaIndexHeader);
  text += "\r\n";
  char crc[9];
  for (const DeltaEntry& entry : index.entries) {
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(entry.baseCrc));
    text += entry.baseVersion + "\t" + entry.name + "\t" + std::to_string(entry.baseSize) + "\t" +
            crc + "\t" + std::to_string(entry.deltaSize) + "\t" + Sha256Hex(entry.deltaDigest) +
            "\r\n";
  }
  return text;
}

std::u16string DeltaRemotePath(std::u16string_view baseVersion, std::u16string_view packageRemote) {
  return u"deltas\\" + std::u16string(baseVersion) + u"\\" + std::u16string(packageRemote);
}

}  // namespace patch

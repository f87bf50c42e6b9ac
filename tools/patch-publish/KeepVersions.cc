/*
 * Lists the timestamp-named folders of a version folder in age order and deletes those before the
 * newest `keep`, passing over the one version.txt names. KeepNewestDataDirs drives the rest:
 * DataDirsOldestFirst filters through IsDataDirName, and that filter is what lets Age cut and
 * parse a name without checking it again. No state is held between calls, so the folder is read
 * anew each time.
 */
#include "tools/patch-publish/KeepVersions.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>
#include <utility>

#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr size_t kStampDigits = 14;  // YYYYMMDDhhmmss

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// (stamp, n) orders the names as they were made: "…-10" after "…-9".
std::pair<std::string, unsigned long> Age(const std::string& name) {
  // A bare stamp counts as number 1, which places it before its own "-2".
  if (name.size() == kStampDigits) return {name, 1};
  // std::stoul throws on text without digits, so only names that passed IsDataDirName may come
  // here.
  return {name.substr(0, kStampDigits), std::stoul(name.substr(kStampDigits + 1))};
}

// The data directory the version line names; empty when there is none.
std::string NamedDataDir(const fs::path& versionFolder) {
  std::ifstream file(versionFolder / kVersionFile, std::ios::binary);
  std::string line;
  std::getline(file, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Only the last path component is kept, to compare with bare folder names. A missing or empty
  // version.txt gives "", which equals no data directory's name.
  return fs::path(line).filename().string();
}

}  // namespace

bool IsDataDirName(const std::string& name) {
  if (name.size() < kStampDigits || !AllDigits(std::string_view(name).substr(0, kStampDigits))) {
    return false;
  }
  if (name.size() == kStampDigits) return true;
  // The suffix is "-" and one to three digits (at most 14 + 4 characters); a lone "-" fails
  // because AllDigits refuses empty text.
  return name[kStampDigits] == '-' && name.size() <= kStampDigits + 4 &&
         AllDigits(std::string_view(name).substr(kStampDigits + 1));
}

std::string DataDirsOldestFirst(const fs::path& versionFolder, std::vector<std::string>* names) {
  names->clear();
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(versionFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(ec) && IsDataDirName(name)) names->push_back(name);
  }
  if (ec) return versionFolder.string() + ": " + ec.message();
  std::sort(names->begin(), names->end(),
            [](const std::string& a, const std::string& b) { return Age(a) < Age(b); });
  return "";
}

std::string KeepNewestDataDirs(const fs::path& versionFolder, size_t keep, bool dryRun,
                               std::vector<std::string>* removed) {
  std::vector<std::string> names;
  if (std::string error = DataDirsOldestFirst(versionFolder, &names); !error.empty()) return error;
  std::error_code ec;
  const std::string named = NamedDataDir(versionFolder);
  // With 5 directories and `keep` 3, indexes 0 and 1 are candidates. The comparison keeps the
  // unsigned subtraction from wrapping when fewer than `keep` exist.
  const size_t older = names.size() > keep ? names.size() - keep : 0;
  for (size_t i = 0; i < older; ++i) {
    // No newer directory goes in place of the named one, so `keep` + 1 may remain.
    if (names[i] == named) continue;
    if (!dryRun) {
      fs::remove_all(versionFolder / names[i], ec);
      if (ec) return (versionFolder / names[i]).string() + ": " + ec.message();
    }
    removed->push_back(names[i]);
  }
  return "";
}

}  // namespace publish

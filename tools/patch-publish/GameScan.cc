/*
 * Walks a folder and turns its regular files into a sorted list of publishable files, named
 * relative to the folder with backslashes. ScanFolder takes a file, skips it with a note, or
 * refuses it, which fails the whole scan with a message. Names pass CheckPublishableName one by
 * one; PathKeyOf then finds two that the launcher would treat as one file. `files` is appended to
 * only when everything passed, while `notes` may have grown before a failure.
 */
#include "tools/patch-publish/GameScan.h"

#include <algorithm>
#include <map>
#include <span>
#include <system_error>

#include "core/TextCodec.h"
#include "core/Tinystr.h"
#include "patch/LauncherOwnFile.h"
#include "patch/SafeGamePath.h"
#include "platform/FileSystem.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The launcher's own files directly in the game folder, lower case.
constexpr std::string_view kStateFiles[] = {
    "gamedatafilelist.txt",
    "gamedatatranslatefilelist.txt",
    "gamedatafilelist_old.txt",
    "gamedatatranslatefilelist_old.txt",
    "delfilehistory.txt",
    "delfilelist.txt",
    "loadfail.log",
    "upgradeerrorreport.txt",
    "version.txt",
    "upgradeclient.bin",
    "locale.info",
    "_launcher.exe",
    "launcher.dmp",
};
constexpr std::string_view kStateFolders[] = {"pkg", "new_gamedata"};

// ASCII only and independent of the locale; bytes of other characters pass unchanged.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsOneOf(std::string_view lower, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), lower) != names.end();
}

std::string ListName(const fs::path& relative) {
  std::string name;
  for (const fs::path& part : relative) {
    if (!name.empty()) name += '\\';
    name += part.string();
  }
  return name;
}

}  // namespace

std::string CheckPublishableName(std::string_view name) {
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and without the cast would count as
    // below 0x20, refusing names with non-ASCII characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    if (std::string_view(":\"?%*<>|").find(c) != std::string_view::npos) {
      return std::string("it holds '") + c + "', which no list line or address carries";
    }
  }
  if (name.size() > kMaxListName) {
    return "it is longer than " + std::to_string(kMaxListName) + " bytes";
  }
  if (!patch::IsSafeGamePath(core::ToWide(name))) return "it leaves the game folder";
  return "";
}

// Equal keys mean one file to the launcher. PublishDeltas looks up older entries by this key too,
// so both must keep using the same normalization.
std::string PathKeyOf(std::string_view name) {
  core::Tinystr key(core::ToWide(name));
  key.PathNormalize();
  return core::ToNarrow(key.View());
}

std::string ScanFolder(const fs::path& folder, bool gameRoot, std::vector<SourceFile>* files,
                       std::vector<std::string>* notes) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return folder.string() + ": not a folder";
  fs::recursive_directory_iterator it(folder, ec);
  if (ec) return folder.string() + ": " + ec.message();
  std::vector<SourceFile> found;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return folder.string() + ": " + ec.message();
    const fs::path relative = it->path().lexically_relative(folder);
    const std::string name = ListName(relative);
    // A backslash is an ordinary character in a POSIX file name, but ListName uses it as the
    // separator: a file `a\b` would get the same list name as `b` in folder `a`.
    if (relative.filename().string().find('\\') != std::string::npos) {
      return "cannot publish \"" + relative.string() + "\": its name holds '\\'";
    }
    // Does not follow links: a symbolic link is neither a folder nor a regular file here, so it
    // gets a note and is left out.
    const fs::file_status status = it->symlink_status(ec);
    const bool top = it.depth() == 0;
    if (gameRoot && top && fs::is_directory(status) && IsOneOf(Lower(name), kStateFolders)) {
      notes->push_back("not published (launcher state): " + name + "\\");
      // Without this the walk would go on into the folder, whose contents are no longer at the top
      // level and so miss the state checks.
      it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      notes->push_back("not published (not a regular file): " + name);
      continue;
    }
    if (gameRoot && top && IsOneOf(Lower(name), kStateFiles)) {
      notes->push_back("not published (launcher state): " + name);
      continue;
    }
    // Launchers refuse a list entry naming one, in either list; the launcher itself is the
    // self-update's entry.
    if (patch::IsRefusableOwnFile(core::ToWide(name))) {
      notes->push_back("not published (the launcher's own file): " + name);
      continue;
    }
    if (std::string why = CheckPublishableName(name); !why.empty()) {
      return "cannot publish \"" + name + "\": " + why;
    }
    // The player's settings: launchers install it where it is missing and never replace one.
    if (gameRoot && top && Lower(name) == "client.ini") {
      // Only a warning: unlike the cases above there is no `continue`, so the file is still
      // published.
      notes->push_back("warning: " + name +
                       " holds the player's settings: launchers install it only where it is "
                       "missing and never replace a player's own; leave it out of the game folder");
    }
    const platform::PathInfo info = platform::GetPathInfo(it->path().string());
    found.push_back({name, it->path(), info.size, info.writeTime});
  }
  // The walk's order is unspecified; sorting makes the result, and which clash is reported below,
  // the same for the same files.
  std::sort(found.begin(), found.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  std::map<std::string, std::string> keys;
  for (const SourceFile& file : found) {
    auto [at, fresh] = keys.emplace(PathKeyOf(file.name), file.name);
    if (!fresh) {
      return "\"" + at->second + "\" and \"" + file.name + "\" are the same file for the launcher";
    }
  }
  files->insert(files->end(), found.begin(), found.end());
  return "";
}

}  // namespace publish

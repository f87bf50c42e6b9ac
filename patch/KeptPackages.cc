/*
 * Manages the folder where received packages wait between sessions. PrepareKeptPackages ties the
 * folder to one version through a stamp file and returns its path, KeptPackageNames lists what is
 * whole in it, and KeptPackageName gives the name to look for in that list. ClearWorkFolder
 * empties the surrounding work folder around it.
 */
#include "patch/KeptPackages.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/Sha256.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/GamePath.h"

namespace patch {
namespace {

constexpr char16_t kWorkFolder[] = u"new_gamedata";
constexpr char16_t kKeptFolder[] = u".kept";
constexpr char kVersionFile[] = "version";
// A version directory is a short name; anything longer in the stamp is not one.
constexpr size_t kMaxVersionBytes = 256;

std::u16string WorkFolder(std::u16string_view workPrefix) {
  return std::u16string(workPrefix) + kWorkFolder;
}

}  // namespace

std::string PrepareKeptPackages(std::u16string_view workPrefix, std::u16string_view version) {
  const std::u16string folder = WorkFolder(workPrefix) + u"\\" + kKeptFolder;
  const std::string path = core::ToNarrow(folder);
  const std::string stamp = path + "\\" + kVersionFile;
  const std::string wanted = core::ToNarrow(version);
  std::string found;
  // An unreadable stamp counts like one for another version: the packages' origin is unknown, so
  // they are dropped.
  if (!platform::ReadFileBytes(stamp, &found, kMaxVersionBytes) || found != wanted) {
    core::FileMgr().DirScan(folder.c_str(), core::FileMgr::kDeleteTree);
    core::FileMgr().DirCreate(folder.c_str());
    platform::File out = platform::File::Open(stamp, platform::File::Mode::kWrite);
    // Without the stamp the next start empties the folder: nothing is kept.
    if (!out.IsOpen() || !out.WriteAll(wanted.data(), wanted.size()) || !out.Close()) {
      // A stamp cut short must not stay, as it could equal another version's name: "1.2" is what a
      // broken write of "1.23" may leave.
      platform::RemoveFile(stamp);
    }
  }
  return path;
}

std::string KeptPackageName(std::u16string_view remote) {
  // The digest has a fixed length and only hexadecimal digits, so separators or dots in the server
  // path cannot shape the file name.
  return Sha256Hex(Sha256Of(core::ToNarrow(remote)));
}

std::unordered_set<std::string> KeptPackageNames(const std::string& folder) {
  std::unordered_set<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(platform::ResolveGamePath(folder), error);
  if (error) return names;
  const std::string_view suffix = kKeptPackageSuffix;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // The name must be longer than the suffix, so a file called just ".pkg" adds no empty name.
    // Partial files and their validators end differently and are left out.
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      // Cuts the four characters of ".pkg": "ab12.pkg" becomes "ab12", the form KeptPackageName
      // gives.
      names.insert(name.substr(0, name.size() - suffix.size()));
    }
  }
  return names;
}

void ClearWorkFolder(std::u16string_view workPrefix) {
  const std::u16string folder = WorkFolder(workPrefix);
  std::error_code error;
  std::filesystem::directory_iterator entries(platform::ResolveGamePath(core::ToNarrow(folder)),
                                              error);
  if (error) return;
  bool keptFolder = false;
  // Names are collected first and deleted afterwards, so the folder does not change while it is
  // being iterated.
  std::vector<std::pair<std::u16string, bool>> children;  // name, a folder
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::u16string name = core::ToWide(entry.path().filename().string());
    if (name == kKeptFolder) {
      keptFolder = true;
    } else {
      // is_directory follows links, so a link to a folder is singled out and removed as a file;
      // the tree it points to is not walked.
      children.emplace_back(name, entry.is_directory(error) && !entry.is_symlink(error));
    }
  }
  for (const auto& [name, isFolder] : children) {
    const std::u16string child = folder + u"\\" + name;
    if (isFolder) {
      core::FileMgr().DirScan(child.c_str(), core::FileMgr::kDeleteTree);
    } else {
      core::FileMgr::FileAttrClear(child.c_str());
      platform::RemoveFile(core::ToNarrow(child));
    }
  }
  // The work folder itself goes only when it holds no kept folder, since deleting the tree would
  // take the kept packages along.
  if (!keptFolder) core::FileMgr().DirScan(folder.c_str(), core::FileMgr::kDeleteTree);
}

}  // namespace patch

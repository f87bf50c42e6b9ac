// Scanning a game or translation folder for the files to publish.
//
// Every regular file below the folder becomes a SourceFile named by its relative path with "\"
// separators, as the launcher's lists write names; symbolic links and other special entries
// are left out (and reported as notes). Directly in the game folder, the launcher's own state
// (its lists and their "_old" copies, the delete history, LoadFail.log, the error report,
// version.txt, delfilelist.txt, the server record, "_Launcher.exe", the crash dump, and the
// folders "pkg" and "new_gamedata") is not published, whatever its letter case. Neither are the
// launcher's own files (patch/LauncherOwnFile.h: its configuration, lock and companion library),
// in the game or the translation folder, which launchers refuse to take from a list; its
// "Launcher.exe" is published, as the self-update's entry.
//
// A name must survive the trip through a list line and an address unchanged: no control
// character and none of : " ? % * < > |, and short enough that its list line stays within the
// launcher's line length. Two files whose names give the same path key (letter case, "/" or
// "\") would be one entry for the launcher and are refused. Files are sorted by name.
//
// Errors are returned as messages (empty: none); notes go to `notes`. Single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

struct SourceFile {
  std::string name;  // list name: relative path, "\" separators, 8-bit text
  std::filesystem::path path;
  uint64_t size = 0;
  int64_t time = 0;  // modification time, seconds since 1970-01-01 UTC
};

// Longest name whose list line (with the longest date, size and CRC) fits the launcher's line.
inline constexpr size_t kMaxListName = 259 - 37;

// Empty when `name` can be published, otherwise why not.
std::string CheckPublishableName(std::string_view name);

// With `gameRoot` the launcher's state files directly in `folder` are passed over.
std::string ScanFolder(const std::filesystem::path& folder, bool gameRoot,
                       std::vector<SourceFile>* files, std::vector<std::string>* notes);

// The path key the launcher gives `name` (lower case, "\" separators, "." steps resolved).
std::string PathKeyOf(std::string_view name);

}  // namespace publish

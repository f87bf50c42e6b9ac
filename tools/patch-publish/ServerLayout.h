// Where the launcher looks for what is published, below the output root:
//
//   <root>/<remote folder>/CompressionGameData/version.txt
//       one line, CR LF: "/CompressionGameData/<data dir>", the version directory the launcher
//       puts between the remote folder and every remote path
//   <root>/<remote folder>/CompressionGameData/<data dir>/
//       _GameDataFileList.txt, _GameDataTranslateFileList.txt   the two lists, as packages
//       delfilelist.txt                                         the delete list, plain text
//       _Launcher.exe                                           the launcher's package
//       <folder>/_<file>                                        one package per listed file
//
// The launcher requests a file's package at its folder part followed by "_" and its file
// name; the address it sends loses a leading ".", has "/" for "\" and "_" for blanks and "#"
// (patch/DownloadAddress.h). ServerPathOf applies the same rules, so every package is stored
// where the request lands. Pure functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace publish {

inline constexpr char kVersionFolder[] = "CompressionGameData";
inline constexpr char kVersionFile[] = "version.txt";
inline constexpr char kMainListName[] = "GameDataFileList.txt";
inline constexpr char kTranslateListName[] = "GameDataTranslateFileList.txt";
inline constexpr char kDeleteListName[] = "delfilelist.txt";
inline constexpr char kLauncherName[] = "Launcher.exe";

// The remote path of list entry `name`'s package: folder part, "_", file name.
std::string PackageRemotePath(std::string_view name);

// The path below the data directory that a request for `remotePath` reaches.
std::string ServerPathOf(std::string_view remotePath);

// "<root>/<remote folder>/CompressionGameData".
std::filesystem::path VersionFolder(const std::filesystem::path& root,
                                    std::string_view remoteFolder);

// The version line naming data directory `dataDir` (no line end).
std::string VersionLine(std::string_view dataDir);

}  // namespace publish

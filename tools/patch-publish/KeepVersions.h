// KeepVersions: removes the older data directories of a version folder ("--keep N").
//
// A data directory is a folder named as the publisher names them ("YYYYMMDDhhmmss", or with
// "-2", "-3"... when the second was taken); anything else in the version folder is left alone.
// The `keep` newest stay, and so does the one version.txt names, whatever its age (an operator
// may have pointed it back at an older version). Every package in a data directory is its own
// file or a hard link (PackageJobs.h), never a reference into another directory, so removing one
// directory never takes anything from a kept version.
//
// With `dryRun` nothing is removed; `removed` lists what would go. Single-threaded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace publish {

// True when `name` has the form of a data directory's name.
bool IsDataDirName(const std::string& name);

// The data directories of `versionFolder`, oldest first; empty or what failed.
std::string DataDirsOldestFirst(const std::filesystem::path& versionFolder,
                                std::vector<std::string>* names);

// Empty or what failed; `removed` gets the names removed (or to be removed), oldest first.
std::string KeepNewestDataDirs(const std::filesystem::path& versionFolder, size_t keep, bool dryRun,
                               std::vector<std::string>* removed);

}  // namespace publish

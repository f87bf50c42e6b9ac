// DeltaPublish: the deltas of one publish (patch/DeltaCodec.h, patch/DeltaIndex.h).
//
// For each file of the new data directory that changed against one of the `versions` newest
// older data directories of the version folder (its bytes there are read from that
// directory's package and proved with its list's CRC-32C), a delta is made from those bytes to
// the new ones; it is kept when smaller than 3/4 of the file's new package, written at
// deltas/<version>/<package path> in the new data directory and named in its deltaindex.txt.
// Files past patch::kMaxDeltaFile, renamed or added files, the launcher (its self-update takes
// its package), and versions whose lists cannot be read (noted) get none. The index is written even
// with no delta, so launchers find it; nothing outside the new data directory is touched: the lists
// and packages stay as they are, and a data directory removed by --keep takes its deltas with it.
//
// The summary gives what players fetch for the files: per older version the deltas, or the
// packages of changed files without one (unchanged files cost nothing), and a fresh install
// all packages.
//
// Work runs on `workers` threads, one (file, version) pair each; the first write failure is
// returned as a message and the caller removes the data directory. Memory: per worker the old
// and new bytes, the delta and zstd's window (up to about 4 times patch::kMaxDeltaFile).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patch/DeltaCodec.h"
#include "patch/Sha256.h"
#include "tools/patch-publish/PackageJobs.h"

namespace publish {

inline constexpr char kDeltaIndexFile[] = "deltaindex.txt";

struct DeltaSettings {
  size_t versions = 3;
  int level = patch::kDeltaLevel;
  unsigned workers = 1;
};

struct DeltaVersionCost {
  std::string version;
  uint64_t bytes = 0;  // what a player of this version fetches for the files
  size_t deltas = 0;
};

struct DeltaSummary {
  size_t made = 0;
  uint64_t deltaBytes = 0;
  std::vector<DeltaVersionCost> players;  // newest version first
  uint64_t freshInstall = 0;
  patch::Sha256Digest indexDigest{};
  std::vector<std::string> notes;
};

// Empty or what failed.
std::string PublishDeltas(const std::filesystem::path& versionFolder,
                          const std::filesystem::path& dataDir, const std::vector<PackageJob>& jobs,
                          const DeltaSettings& settings, DeltaSummary* summary);

// "players of V fetch X MB, of W Y MB, a fresh install Z MB".
std::string DeltaSummaryLine(const DeltaSummary& summary);

}  // namespace publish

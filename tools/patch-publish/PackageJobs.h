// The per-file work of a publish, run on all cores: read each file, take its CRC-32C, and
// either hard-link the previous publish's package of the same bytes into the new data
// directory (a copy where the file system has no hard links) or make a new single-file
// package (level 9, enciphered with the data-package password where the launcher deciphers).
//
// A job without a source file carries a previous package over unchanged (the launcher when
// this publish names none). A job that is not packaged only gets its CRC: a main-list file
// whose package comes from the translation folder. A packaged job with `digest` also gets the
// SHA-256 of the file's bytes and of the package it wrote or linked, for the release record
// (a carried package's file bytes are those it unpacks to).
//
// RunJobs starts `workers` threads that take jobs in turn; each job is written by exactly one
// worker. Meanwhile the calling thread calls `tick` about every 100 ms and once at the end; it
// may read the atomic counters in `progress`. The first failure stops the remaining jobs and
// is returned as a message (empty: all done).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "patch/Sha256.h"
#include "tools/patch-publish/PreviousPublish.h"

namespace publish {

struct PackageJob {
  std::string name;              // the list name
  std::filesystem::path source;  // empty: carry `previous` over
  int64_t time = 0;              // list time
  bool packaged = false;         // a package is written to `target`
  std::filesystem::path target;
  bool enciphered = false;
  std::optional<PreviousEntry> previous;
  bool digest = false;  // take the SHA-256 digests below
  // Results.
  uint64_t size = 0;
  uint32_t crc = 0;
  bool reused = false;
  patch::Sha256Digest installedDigest{};
  patch::Sha256Digest packageDigest{};
};

struct JobProgress {
  std::atomic<uint64_t> jobsDone{0};
  std::atomic<uint64_t> bytesDone{0};
  std::atomic<uint64_t> reused{0};
};

// The threads for --jobs N: N, or one per core for 0.
unsigned WorkerCount(unsigned jobs);

std::string RunJobs(std::vector<PackageJob>& jobs, unsigned workers, JobProgress& progress,
                    const std::function<void()>& tick);

// Writes `data` to a new file at `path` (its folder is made); empty or what failed.
std::string WriteNewFile(const std::filesystem::path& path, const void* data, size_t size);

// Hard-links `from` to the new path `to`, copying when no link can be made.
std::string LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace publish

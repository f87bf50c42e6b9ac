/*
 * Makes deltas from the files of older publishes to those of a new one and adds up what players of
 * each version download. PublishDeltas loads the older versions, charges each changed file's
 * package to its version and queues a DeltaTask where a delta is possible. Worker threads run
 * RunTask on the queue; once they have joined, one pass replaces package costs by delta costs and
 * fills the index, which is written last. `summary->players` and the loaded versions share their
 * indices, and DeltaTask::version is one of them.
 */
#include "tools/patch-publish/DeltaPublish.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageCipherRule.h"
#include "pack/PackageReader.h"
#include "pack/SplitFileFormat.h"
#include "patch/DeltaIndex.h"
#include "patch/PackageUnpack.h"
#include "platform/AtomicFile.h"
#include "tools/patch-publish/GameScan.h"
#include "tools/patch-publish/KeepVersions.h"
#include "tools/patch-publish/PreviousPublish.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// A delta is kept when it is below this share of the package.
constexpr uint64_t kKeepNumerator = 3;
constexpr uint64_t kKeepDenominator = 4;

// One changed file against one older version. `job` points into the caller's vector, which has to
// outlive the task. `made` is set by the worker that took the task and read after the threads have
// joined, so it needs no lock.
struct DeltaTask {
  const PackageJob* job = nullptr;
  size_t version = 0;  // in the loaded versions
  PreviousEntry base;
  uint64_t packageSize = 0;
  // Result.
  std::optional<patch::DeltaEntry> made;
};

// The bytes package `path` of list name `name` unpacks to; false when it cannot be read.
bool UnpackPackage(const fs::path& path, std::string_view name, std::vector<uint8_t>* bytes) {
  std::string package;
  if (platform::ReadWholeFile(path.string(), pack::split_file_format::kMaxStoredSize + 4096,
                              &package) != 0) {
    return false;
  }
  pack::PackageReader reader(reinterpret_cast<uint8_t*>(package.data()), package.size());
  // Check has to pass before Record().size is used below to size the output buffer.
  if (reader.Check(0, static_cast<uint32_t>(patch::kMaxDeltaFile)) !=
      pack::PackageReader::Status::kOk) {
    return false;
  }
  const bool enciphered = pack::PackageEnciphered(patch::UnpackedPath(u".\\", core::ToWide(name)));
  const std::string& password = core::Deployment().dataPackagePassword;
  bytes->resize(reader.Record().size);
  return reader
             .Decode(0, enciphered ? password.c_str() : nullptr, bytes->data(),
                     static_cast<uint32_t>(bytes->size()))
             .status == pack::PackageReader::Status::kOk;
}

bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::string text;
  if (platform::ReadWholeFile(path.string(), patch::kMaxDeltaFile, &text) != 0) return false;
  bytes->assign(text.begin(), text.end());
  return true;
}

// Makes and writes the delta of `task`; empty or a write failure.
std::string RunTask(const fs::path& dataDir, const std::string& version, int level,
                    DeltaTask* task) {
  const PackageJob& job = *task->job;
  std::vector<uint8_t> base;
  std::vector<uint8_t> target;
  // An old package that does not unpack to its listed bytes simply gets no delta.
  if (!UnpackPackage(task->base.package, task->base.name, &base) ||
      base.size() != static_cast<uint64_t>(task->base.size) ||
      core::CCrc32().Crc32cBuffer(base.data(), base.size()) != task->base.crc ||
      !ReadFileBytes(job.source, &target) || target.size() != job.size) {
    return "";
  }
  std::vector<uint8_t> delta;
  if (patch::MakeDelta(base, target, level, &delta) != patch::DeltaStatus::kOk) return "";
  // Cross-multiplied to avoid rounding: for a package of 1000 bytes a delta of 749 is kept (2996 <
  // 3000) and one of 750 is dropped (3000 >= 3000). The player then fetches the package.
  if (delta.size() * kKeepDenominator >= task->packageSize * kKeepNumerator) return "";
  const std::string remote = core::ToNarrow(
      patch::DeltaRemotePath(core::ToWide(version), core::ToWide(PackageRemotePath(job.name))));
  if (std::string error = WriteNewFile(dataDir / ServerPathOf(remote), delta.data(), delta.size());
      !error.empty()) {
    return error;
  }
  patch::DeltaEntry entry;
  entry.baseVersion = version;
  entry.name = job.name;
  entry.baseSize = base.size();
  entry.baseCrc = task->base.crc;
  entry.deltaSize = delta.size();
  entry.deltaDigest = patch::Sha256Of(delta);
  // Set after the file is written, so the index names no delta whose write failed.
  task->made = std::move(entry);
  return "";
}

// Three digits at most: "17.8 MB", "420 MB", "1520 MB", "3.1 kB", "72 bytes".
std::string ShortBytes(uint64_t bytes) {
  char text[32];
  const double value = static_cast<double>(bytes);
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1000000) {
    std::snprintf(text, sizeof text, "%.3g kB", value / 1e3);
  } else {
    // From 1e9 bytes on the value in MB has four digits or more, and %.3g would print 1520 as
    // 1.52e+03; %.0f gives "1520 MB".
    std::snprintf(text, sizeof text, value < 1e9 ? "%.3g MB" : "%.0f MB", value / 1e6);
  }
  return text;
}

}  // namespace

std::string PublishDeltas(const fs::path& versionFolder, const fs::path& dataDir,
                          const std::vector<PackageJob>& jobs, const DeltaSettings& settings,
                          DeltaSummary* summary) {
  std::vector<std::string> names;
  if (std::string error = DataDirsOldestFirst(versionFolder, &names); !error.empty()) return error;
  std::reverse(names.begin(), names.end());
  std::erase(names, dataDir.filename().string());
  std::vector<PreviousPublish> versions;
  for (const std::string& name : names) {
    // Counts loaded versions, not names tried: with a setting of 3 and one unreadable directory,
    // the fourth newest is tried as well.
    if (versions.size() == settings.versions) break;
    PreviousPublish version;
    std::string note;
    if (!version.LoadDataDir(versionFolder / name, &note)) {
      summary->notes.push_back("no deltas from " + name + ": " + note);
      continue;
    }
    versions.push_back(std::move(version));
    summary->players.push_back({name, 0, 0});
  }
  std::vector<DeltaTask> tasks;
  for (const PackageJob& job : jobs) {
    if (!job.packaged) continue;
    std::error_code ec;
    const uint64_t packageSize = fs::file_size(job.target, ec);
    summary->freshInstall += packageSize;
    for (size_t v = 0; v < versions.size(); ++v) {
      const auto found = versions[v].Entries().find(PathKeyOf(job.name));
      const bool unchanged = found != versions[v].Entries().end() &&
                             found->second.size == static_cast<int64_t>(job.size) &&
                             found->second.crc == job.crc;
      if (unchanged) continue;
      // Charged as a full package for now; the pass after the workers takes the saving off. With a
      // package of 1000 bytes and a delta of 200 it subtracts 800, leaving 200. Files skipped
      // below keep the full charge.
      summary->players[v].bytes += packageSize;
      // The launcher replaces itself from its package alone (the self-update).
      if (found == versions[v].Entries().end() || job.source.empty() ||
          PathKeyOf(job.name) == PathKeyOf(kLauncherName) || found->second.size < 0 ||
          static_cast<uint64_t>(found->second.size) > patch::kMaxDeltaFile ||
          job.size > patch::kMaxDeltaFile) {
        continue;
      }
      tasks.push_back({&job, v, found->second, packageSize, std::nullopt});
    }
  }
  // The largest first, so one large file does not finish alone at the end.
  std::sort(tasks.begin(), tasks.end(),
            [](const DeltaTask& a, const DeltaTask& b) { return a.job->size > b.job->size; });
  // Each index is handed out once, so workers write to separate tasks without a lock. `tasks` must
  // not grow from here on, as the workers use pointers into it.
  std::atomic<size_t> next{0};
  std::mutex failure;
  std::string error;
  const auto work = [&] {
    for (size_t i = next++; i < tasks.size(); i = next++) {
      std::string failed =
          RunTask(dataDir, summary->players[tasks[i].version].version, settings.level, &tasks[i]);
      if (failed.empty()) continue;
      const std::lock_guard<std::mutex> lock(failure);
      if (error.empty()) error = std::move(failed);
      // Ends the queue for every worker; tasks already begun still run to their end.
      next = tasks.size();
    }
  };
  {
    // The threads join at the closing brace of this block, which is what lets `error` and `tasks`
    // be read without a lock afterwards.
    std::vector<std::jthread> threads;
    // The calling thread works too: 4 workers mean 3 threads started here. With no tasks the count
    // is 1 and work() returns at once.
    const unsigned count = std::max(1u, std::min<unsigned>(settings.workers, tasks.size()));
    for (unsigned i = 1; i < count; ++i) threads.emplace_back(work);
    work();
  }
  if (!error.empty()) return error;
  patch::DeltaIndex index;
  for (const DeltaTask& task : tasks) {
    if (!task.made) continue;
    DeltaVersionCost& cost = summary->players[task.version];
    cost.bytes -= task.packageSize - task.made->deltaSize;
    ++cost.deltas;
    ++summary->made;
    summary->deltaBytes += task.made->deltaSize;
    index.entries.push_back(*task.made);
  }
  const std::string text = patch::FormatDeltaIndex(std::move(index));
  summary->indexDigest = patch::Sha256Of(text);
  return WriteNewFile(dataDir / kDeltaIndexFile, text.data(), text.size());
}

std::string DeltaSummaryLine(const DeltaSummary& summary) {
  std::string line;
  for (const DeltaVersionCost& cost : summary.players) {
    // Two versions give "players of A fetch 17.8 MB, of B fetch 420 MB, a fresh install 1520 MB";
    // with none the line is "a fresh install fetches 1520 MB".
    line += line.empty() ? "players of " : ", of ";
    line += cost.version + " fetch " + ShortBytes(cost.bytes);
  }
  line += line.empty() ? "a fresh install fetches " : ", a fresh install ";
  line += ShortBytes(summary.freshInstall);
  return line;
}

}  // namespace publish

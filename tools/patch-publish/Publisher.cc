/*
 * Carries out one publish, from reading the inputs to replacing the version file. Publish gathers
 * keys, settings and file lists, then may run a trial plan that only finds out what would change,
 * and can end there. Otherwise it makes a data directory and passes one `error` string through
 * packages, lists, deltas and signatures, each step running only while it is empty. An error up to
 * and including the version file removes the data directory again. Deployment settings are
 * process-wide and read when the list packages are made, so they must be applied before that.
 */
#include "tools/patch-publish/Publisher.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "pack/PackageCipherRule.h"
#include "patch/LauncherOwnFile.h"
#include "patch/ListLine.h"
#include "patch/SafeGamePath.h"
#include "patch/TextLineReader.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "tools/patch-publish/DeltaIndexSigning.h"
#include "tools/patch-publish/DeltaPublish.h"
#include "tools/patch-publish/GameScan.h"
#include "tools/patch-publish/KeepVersions.h"
#include "tools/patch-publish/LauncherSigning.h"
#include "tools/patch-publish/PackageJobs.h"
#include "tools/patch-publish/PreviousPublish.h"
#include "tools/patch-publish/ProgressLine.h"
#include "tools/patch-publish/PublishPlan.h"
#include "tools/patch-publish/ReleaseCheck.h"
#include "tools/patch-publish/ReleaseSigning.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr int kListLevel = 9;
constexpr size_t kMaxInputFile = 16u << 20;  // deployment settings, delete list

std::string ReadSmallFile(const std::string& path, std::string* text) {
  const int rc = platform::ReadWholeFile(path, kMaxInputFile, text);
  if (rc != 0) return path + ": " + std::generic_category().message(rc);
  return "";
}

// The delete list as given, after checking that the launcher reads every line whole, that no
// line leaves the game folder and that none names the launcher's own files, which launchers
// refuse to delete.
std::string ReadDeleteList(const std::string& path, std::string* text) {
  if (std::string error = ReadSmallFile(path, text); !error.empty()) return error;
  // The reader gets one character more than the launcher's limit, which is what lets the size test
  // below tell a line that is too long from one that just fits.
  patch::TextLineReader lines(*text, patch::TextLineReader::kDeleteListLine + 1);
  std::string_view line;
  for (int number = 1; lines.Next(&line); ++number) {
    const std::string where = path + " line " + std::to_string(number);
    if (line.size() > patch::TextLineReader::kDeleteListLine) return where + ": too long";
    // Blank lines are let through. The checks work on a widened copy, so `text` stays byte for
    // byte what the file held and is published that way.
    if (!line.empty() && !patch::IsSafeGamePath(core::ToWide(line))) {
      return where + ": \"" + std::string(line) + "\" leaves the game folder";
    }
    if (!patch::LauncherOwnFile(core::ToWide(line)).empty()) {
      return where + ": \"" + std::string(line) + "\" is the launcher's own file";
    }
  }
  return "";
}

// Puts the --launcher file into the scanned game list in place of any entry with the same path
// key. MakePlan then finds a launcher in the list and does not carry over the previous one.
std::string AddLauncher(const std::string& path, std::vector<SourceFile>* game,
                        std::vector<std::string>* notes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return path + ": not a file";
  const std::string key = PathKeyOf(kLauncherName);
  std::erase_if(*game, [&](const SourceFile& file) {
    if (PathKeyOf(file.name) != key) return false;
    notes->push_back("the game folder's " + file.name + " is replaced by --launcher");
    return true;
  });
  const platform::PathInfo info = platform::GetPathInfo(path);
  // Listed under kLauncherName whatever the file itself is called, so a build output with another
  // name can be given.
  game->push_back({kLauncherName, fs::absolute(path), info.size, info.writeTime});
  std::sort(game->begin(), game->end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return "";
}

// A new, empty data directory named after the local time.
std::string MakeDataDir(const fs::path& versionFolder, fs::path* dataDir) {
  std::error_code ec;
  fs::create_directories(versionFolder, ec);
  if (!fs::is_directory(versionFolder)) return versionFolder.string() + ": " + ec.message();
  const std::string stamp = patch::FormatListTime(platform::Now());
  for (int n = 1; n < 1000; ++n) {
    const fs::path candidate = versionFolder / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
    // create_directory both tests and claims the name, so two runs within one second cannot share
    // a directory. It returns false without an error when the directory exists, and the loop goes
    // on to "-2", "-3" and up to "-999"; any other failure sets `ec` and ends the search.
    if (fs::create_directory(candidate, ec)) {
      *dataDir = candidate;
      return "";
    }
    if (ec) return candidate.string() + ": " + ec.message();
  }
  return versionFolder.string() + ": no free data directory name for " + stamp;
}

// Writes the list of jobs [from, to) as a package; `text` and `package` get the SHA-256 of the
// list's text and of the package.
std::string WriteListPackage(const fs::path& dataDir, const char* listName,
                             const std::vector<PackageJob>& jobs, size_t from, size_t to,
                             patch::Sha256Digest* textDigest, patch::Sha256Digest* packageDigest) {
  // An empty range gives an empty text that is still packaged, as happens to the translate list
  // when there is no translation folder.
  std::string text;
  for (size_t i = from; i < to; ++i) {
    text += patch::FormatListLine(jobs[i].name, jobs[i].time, static_cast<int32_t>(jobs[i].size),
                                  jobs[i].crc);
    text += "\r\n";
  }
  const std::u16string name = core::ToWide(listName);
  // The cipher rule goes by a path, so the list is asked about under new_gamedata\data. The
  // password is passed on only when the rule says so; null stands for a plain package.
  const bool enciphered = pack::PackageEnciphered(u".\\new_gamedata\\data\\" + name);
  const std::u16string password = core::ToWide(core::Deployment().dataPackagePassword);
  std::vector<uint8_t> package;
  if (!pack::PackageBuild(reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint32_t>(text.size()), name.c_str(), platform::Now(),
                          enciphered ? password.c_str() : nullptr, kListLevel, &package)) {
    return std::string(listName) + ": the list package could not be made";
  }
  *textDigest = patch::Sha256Of(text);
  *packageDigest = patch::Sha256Of(package);
  return WriteNewFile(dataDir / ListPackageName(listName), package.data(), package.size());
}

// A given list wins even when it is empty, which is how an earlier list is dropped. Next comes the
// previous publish's file, and with neither an empty file is written.
std::string WriteDeleteList(const fs::path& dataDir, const std::optional<std::string>& given,
                            const PreviousPublish& previous) {
  const fs::path target = dataDir / kDeleteListName;
  if (given) return WriteNewFile(target, given->data(), given->size());
  std::error_code ec;
  const fs::path before = previous.DataDir() / kDeleteListName;
  // The DataDir check is needed because an empty path joined with the file name would point into
  // the current directory.
  if (!previous.DataDir().empty() && fs::is_regular_file(before, ec)) {
    return LinkOrCopy(before, target);
  }
  return WriteNewFile(target, "", 0);
}

// The delete list the previous publish carries; empty when none.
std::string PreviousDeleteList(const PreviousPublish& previous) {
  std::string text;
  if (previous.DataDir().empty()) return text;
  if (platform::ReadWholeFile((previous.DataDir() / kDeleteListName).string(), kMaxInputFile,
                              &text) != 0) {
    // A failed read may leave part of the file in `text`; it counts as no list at all.
    text.clear();
  }
  return text;
}

// Does the work inside the data directory up to the delete list and fills `digests` for the
// release record. It leaves cleaning up after an error to Publish.
std::string Run(const PublishOptions& o, std::FILE* messages, const fs::path& dataDir,
                const PreviousPublish& previous, PublishPlan& plan,
                const std::optional<std::string>& deleteList, patch::ReleaseDigests* digests) {
  uint64_t totalBytes = 0;
  for (const PackageJob& job : plan.jobs) {
    std::error_code ec;
    // A launcher carried over from the previous publish has no source file and adds nothing to the
    // total.
    if (!job.source.empty()) totalBytes += fs::file_size(job.source, ec);
  }
  JobProgress progress;
  std::string error;
  {
    // The inner block ends the progress line's lifetime before an error is returned or the lists
    // are written.
    ProgressLine line(messages, plan.jobs.size(), totalBytes);
    const unsigned workers = WorkerCount(o.jobs);
    error = RunJobs(plan.jobs, workers, progress,
                    [&] { line.Update(progress.jobsDone, progress.bytesDone, progress.reused); });
  }
  if (!error.empty()) return error;
  // The lists must follow RunJobs: JobOf sets neither size nor CRC, and both go into the list
  // lines. With 3 main and 2 translate jobs, the main list takes [0, 3) and the translate list [3,
  // 5).
  if (std::string e = WriteListPackage(dataDir, kMainListName, plan.jobs, 0, plan.mainCount,
                                       &digests->mainList, &digests->mainListPackage);
      !e.empty()) {
    return e;
  }
  if (std::string e =
          WriteListPackage(dataDir, kTranslateListName, plan.jobs, plan.mainCount, plan.jobs.size(),
                           &digests->translateList, &digests->translateListPackage);
      !e.empty()) {
    return e;
  }
  return WriteDeleteList(dataDir, deleteList, previous);
}

}  // namespace

std::string ApplyDeploymentFile(const std::string& path) {
  std::string text;
  if (std::string error = ReadSmallFile(path, &text); !error.empty()) return error;
  // The overrides are laid over a copy of the settings in force, and the copy is then set as a
  // whole. A file that cannot be read changes nothing.
  core::DeploymentSettings settings = core::Deployment();
  core::ApplyDeploymentOverrides(text, &settings);
  core::SetDeployment(settings);
  return "";
}

std::string Publish(const PublishOptions& o, std::FILE* messages, PublishResult* result,
                    const std::function<void(const fs::path&)>& beforeReadBack) {
  ReleaseSigning signing;
  if (o.signKey) {
    if (std::string error = LoadSigning(*o.signKey, o.nextKey, o.validForDays, o.jobs, &signing);
        !error.empty()) {
      return error;
    }
  }
  signing.beforeReadBack = beforeReadBack;
  if (o.deployment) {
    if (std::string error = ApplyDeploymentFile(*o.deployment); !error.empty()) return error;
  }
  // Stays unset without --delete-list, which differs from a given but empty file: the first
  // repeats the previous list, the second replaces it with nothing.
  std::optional<std::string> deleteList;
  if (o.deleteList) {
    deleteList.emplace();
    if (std::string error = ReadDeleteList(*o.deleteList, &*deleteList); !error.empty()) {
      return error;
    }
  }
  std::vector<std::string> notes;
  std::vector<SourceFile> game;
  std::vector<SourceFile> translate;
  if (std::string error = ScanFolder(o.game, true, &game, &notes); !error.empty()) return error;
  if (o.translate) {
    if (std::string error = ScanFolder(*o.translate, true, &translate, &notes); !error.empty()) {
      return error;
    }
  }
  // Has to follow the scan, whose launcher entry it replaces, and come before MakePlan looks for
  // one.
  if (o.launcher) {
    if (std::string error = AddLauncher(*o.launcher, &game, &notes); !error.empty()) return error;
  }
  PreviousPublish previous;
  std::string note;
  // Read also without reuse: it is what the changes are counted against.
  if (!previous.Load(o.out, o.remoteFolder, &note) && o.reuse) notes.push_back(note);

  const fs::path versionFolder = VersionFolder(o.out, o.remoteFolder);
  // Without --delete-list the previous list is published again.
  const std::string previousDeleteList = PreviousDeleteList(previous);
  const std::string newDeleteList = deleteList ? *deleteList : previousDeleteList;
  // --force alone skips the trial, but --dry-run runs it even together with --force.
  if (o.dryRun || !o.force) {
    const size_t scanNotes = notes.size();
    PublishPlan probe;
    // "unpublished" only serves to form target paths and is not created here. Name clashes thus
    // already fail in the trial, before a data directory exists.
    if (std::string error = MakePlan(game, translate, o.reuse ? &previous : nullptr,
                                     versionFolder / "unpublished", &probe, &notes);
        !error.empty()) {
      return error;
    }
    // The CRC of every file, nothing written: enough to tell what a publish would change.
    for (PackageJob& job : probe.jobs) job.packaged = false;
    JobProgress progress;
    const unsigned workers = WorkerCount(o.jobs);
    if (std::string error = RunJobs(probe.jobs, workers, progress, [] {}); !error.empty()) {
      return error;
    }
    result->changes = CompareWithPrevious(probe.jobs, probe.mainCount, previous, newDeleteList,
                                          previousDeleteList);
    // Returning here leaves `published` false, the sign for the caller that no new version went
    // out.
    if (o.dryRun || result->changes.Empty()) {
      for (const std::string& line : notes) {
        std::fprintf(messages, "patch-publish: %s\n", line.c_str());
      }
      // Old directories are pruned even when nothing changed; on a dry run the flag passed on
      // limits this to listing them.
      if (o.keep) return KeepNewestDataDirs(versionFolder, *o.keep, o.dryRun, &result->removed);
      return "";
    }
    // With 2 notes from the scan and 1 from the trial plan, this cuts the list back to 2, so the
    // plan's note is not printed twice.
    notes.resize(scanNotes);  // the plan below says its own notes again
  }
  fs::path dataDir;
  // The last plain return on failure before the cleanup. Once the directory exists, failures must
  // go into `error` instead, or it would be left behind half filled.
  if (std::string error = MakeDataDir(versionFolder, &dataDir); !error.empty()) return error;
  PublishPlan plan;
  std::string error =
      MakePlan(game, translate, o.reuse ? &previous : nullptr, dataDir, &plan, &notes);
  // Printed before `error` is looked at, so the notes also appear when the plan was refused.
  for (const std::string& line : notes) std::fprintf(messages, "patch-publish: %s\n", line.c_str());
  // Must be set before Run starts the jobs, since the release entries below take their digests
  // from them. Without a key no digests are asked for.
  for (PackageJob& job : plan.jobs) job.digest = job.packaged && o.signKey;
  patch::ReleaseContents release;
  if (error.empty())
    error = Run(o, messages, dataDir, previous, plan, deleteList, &release.digests);
  // Comes after Run, because the deltas are made for the finished jobs, and before signing, so
  // that the index exists when it is signed.
  if (error.empty() && o.deltaVersions > 0) {
    DeltaSettings deltas;
    deltas.versions = o.deltaVersions;
    deltas.workers = signing.workers;
    error = PublishDeltas(versionFolder, dataDir, plan.jobs, deltas, &result->deltas);
    // These notes are shown even when making the deltas failed.
    for (const std::string& line : result->deltas.notes) {
      std::fprintf(messages, "patch-publish: %s\n", line.c_str());
    }
    if (error.empty() && o.signKey) error = SignServedDeltaIndex(dataDir, signing.key);
  }
  if (error.empty() && o.signKey) error = SignLauncher(dataDir, signing.key);
  if (error.empty() && o.signKey) {
    // Taken from the text in memory: the given list or, without one, the previous publish's.
    release.digests.deleteList = patch::Sha256Of(newDeleteList);
    for (const PackageJob& job : plan.jobs) {
      // Main entries overridden by the translation have no package of their own and so no digests
      // to record.
      if (job.packaged) {
        release.entries.push_back({job.name, job.size, job.installedDigest, job.packageDigest});
      }
    }
    // Before version.txt: a launcher never sees the new data directory without its record.
    error = SignRelease(versionFolder, dataDir, previous.DataDir(), std::move(release), signing,
                        &result->release);
  }
  const std::string versionLine = VersionLine(dataDir.filename().string());
  if (error.empty()) {
    const int rc = platform::WriteFileAtomically((versionFolder / kVersionFile).string(),
                                                 versionLine + "\r\n", 0644);
    if (rc != 0)
      error = (versionFolder / kVersionFile).string() + ": " + std::generic_category().message(rc);
  }
  if (!error.empty()) {
    std::error_code ec;
    // The error_code form does not throw, so a failed removal cannot hide the error that led here.
    // `result` may already hold delta or release details; `published` is still false.
    fs::remove_all(dataDir, ec);
    return error;
  }
  result->dataDir = dataDir;
  result->versionLine = versionLine;
  result->mainEntries = plan.mainCount;
  result->translateEntries = plan.jobs.size() - plan.mainCount;
  for (const PackageJob& job : plan.jobs) {
    // Adds to exactly one of the two counters. Of 5 jobs with 1 unpackaged and 3 reused,
    // packagesReused gets 3 and packagesMade 1.
    if (job.packaged) ++(job.reused ? result->packagesReused : result->packagesMade);
  }
  // Counted again from the jobs that really ran: with --force there was no trial, and otherwise a
  // file may have changed since.
  result->changes =
      CompareWithPrevious(plan.jobs, plan.mainCount, previous, newDeleteList, previousDeleteList);
  result->published = true;
  // Old directories go only after the version file names the new one. A failure here returns a
  // message while `published` is already true, so the new version stays in place.
  if (o.keep) return KeepNewestDataDirs(versionFolder, *o.keep, false, &result->removed);
  return "";
}

}  // namespace publish

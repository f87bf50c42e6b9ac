/*
 * Builds the job list of a publish: the main files first, the translation files after them. Jobs
 * start with the name, source and time from JobOf; it is then settled which of them get a package,
 * and a last pass gives those a target path, the cipher choice and their previous entry. A refusal
 * can leave `plan` and `notes` partly filled, so callers must go by the returned message.
 */
#include "tools/patch-publish/PublishPlan.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/TextCodec.h"
#include "pack/PackageCipherRule.h"
#include "patch/PackageUnpack.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

PackageJob JobOf(const SourceFile& file) {
  PackageJob job;
  job.name = file.name;
  job.source = file.path;
  job.time = file.time;
  return job;
}

}  // namespace

std::string MakePlan(const std::vector<SourceFile>& game, const std::vector<SourceFile>& translate,
                     const PreviousPublish* previous, const std::filesystem::path& dataDir,
                     PublishPlan* plan, std::vector<std::string>* notes) {
  std::vector<PackageJob> main;
  for (const SourceFile& file : game) main.push_back(JobOf(file));
  const std::string launcherKey = PathKeyOf(kLauncherName);
  const bool hasLauncher = std::any_of(game.begin(), game.end(), [&](const SourceFile& file) {
    return PathKeyOf(file.name) == launcherKey;
  });
  if (!hasLauncher) {
    std::optional<PreviousEntry> carried;
    if (previous != nullptr) carried = previous->Find(kLauncherName);
    if (carried) {
      PackageJob job;
      job.name = carried->name;
      job.time = carried->time;
      job.previous = carried;
      main.push_back(job);
      // The carried launcher was appended at the end; sorting puts it in name order, as
      // AddLauncher does for one given by option.
      std::sort(main.begin(), main.end(),
                [](const PackageJob& a, const PackageJob& b) { return a.name < b.name; });
      notes->push_back("the previous publish's Launcher.exe is published again");
    } else {
      notes->push_back(
          "warning: no Launcher.exe is published; every launcher will report it missing");
    }
  }
  std::set<std::string> translated;
  for (const SourceFile& file : translate) {
    if (PathKeyOf(file.name) == launcherKey) {
      return "the translation folder must not hold Launcher.exe (use --launcher)";
    }
    translated.insert(PathKeyOf(file.name));
  }
  // An overridden main entry keeps its list line but gets no package; otherwise it and its
  // translate job would claim one server path below and be refused.
  for (PackageJob& job : main) job.packaged = translated.count(PathKeyOf(job.name)) == 0;

  // Taken before the move, which leaves `main` with no promised size.
  plan->mainCount = main.size();
  plan->jobs = std::move(main);
  for (const SourceFile& file : translate) {
    plan->jobs.push_back(JobOf(file));
    plan->jobs.back().packaged = true;
  }
  std::map<std::string, std::string> targets;
  for (PackageJob& job : plan->jobs) {
    if (!job.packaged) continue;
    const std::string serverPath = ServerPathOf(PackageRemotePath(job.name));
    // emplace keeps the first owner of a path, so the message can name both files.
    auto [at, fresh] = targets.emplace(serverPath, job.name);
    if (!fresh) {
      return "\"" + at->second + "\" and \"" + job.name + "\" would both be served as " +
             serverPath;
    }
    job.target = dataDir / serverPath;
    job.enciphered = pack::PackageEnciphered(patch::UnpackedPath(u".\\", core::ToWide(job.name)));
    // A carried launcher already has its entry and keeps it.
    if (previous != nullptr && !job.previous) job.previous = previous->Find(job.name);
  }
  return "";
}

}  // namespace publish

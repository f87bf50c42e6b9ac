// Publisher: one publish of a game folder into the server tree the launcher reads
// (ServerLayout.h).
//
// Order of work: read the options' files (deployment settings, delete list) and scan the
// folders, so bad input fails before anything is written; read the previous publish; make a
// new data directory named after the local time ("YYYYMMDDhhmmss", "-2", "-3"... when taken);
// write the packages on all cores; write the two packaged lists and the delete list; and last
// replace version.txt in one atomic rename. Until that rename, launchers keep reading the
// previous version whole; older data directories are left for launchers still fetching from
// them. On failure the new data directory is removed and version.txt is untouched.
//
// Without --delete-list the previous publish's delete list is published again (an empty one
// the first time), so a launcher that skipped a version still applies it; the launcher applies
// each content once. Notes and progress go to `messages` (progress only on a terminal).
//
// Unless --force, every file's CRC-32C is taken first and compared with the previous publish
// (PublishChanges.h): with nothing changed nothing is written. --dry-run stops after that
// comparison. --keep N then removes the older data directories (KeepVersions.h), after the new
// version.txt is in place.
//
// Unless --no-deltas, the new data directory also gets deltas of its changed files against
// the older versions still kept and their index (DeltaPublish.h), before it is signed; with
// --sign-key the index gets its signature (patch/DeltaIndexSignature.h).
//
// With --sign-key the publish also signs the launcher's package (LauncherSigning.h) and writes
// the release record of the new data directory (ReleaseSigning.h): every package's digests are
// taken as it is written, the served files are read back against them, and the record is
// written only when they match, before version.txt. A mismatch fails the publish like any
// write error. `beforeReadBack` (tests only) runs between writing and reading back.
// Single-threaded apart from the package workers and the read-back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/patch-publish/DeltaPublish.h"
#include "tools/patch-publish/PublishChanges.h"
#include "tools/patch-publish/PublishOptions.h"
#include "tools/patch-publish/ReleaseSigning.h"

namespace publish {

struct PublishResult {
  std::filesystem::path dataDir;
  std::string versionLine;
  size_t mainEntries = 0;
  size_t translateEntries = 0;
  size_t packagesMade = 0;
  size_t packagesReused = 0;
  PublishChanges changes;
  bool published = false;            // a new version.txt was written
  std::vector<std::string> removed;  // data directories removed (with --dry-run: to remove)
  SignedRelease release;             // number 0: no record written
  DeltaSummary deltas;               // with deltas: what was made and what players fetch
};

// Applies the "Key=Value" deployment settings of the file at `path` (core/Deployment.h) before
// any work starts; empty or what failed.
std::string ApplyDeploymentFile(const std::string& path);

// Empty on success, otherwise what failed.
std::string Publish(
    const PublishOptions& options, std::FILE* messages, PublishResult* result,
    const std::function<void(const std::filesystem::path& dataDir)>& beforeReadBack = {});

}  // namespace publish

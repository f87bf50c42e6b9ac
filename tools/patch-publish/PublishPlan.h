// PublishPlan: the jobs of one publish, in list order, before any work is done.
//
// The main list holds the game folder's files and "Launcher.exe"; the translate list holds
// the translation folder's files. Each listed file whose entry the launcher ends up with (a
// translate entry overrides the main entry of the same path key) gets a package at the path
// its request reaches (ServerLayout.h), enciphered when the launcher deciphers it
// (patch/PackageUnpack.h), and knows the previous publish's package of the same name. When
// the game folder has no "Launcher.exe", the previous publish's launcher is carried over; with
// neither, a note warns that every launcher will report the missing file.
//
// MakePlan refuses two packages landing on one server path (names differing only in blanks,
// "#" and "_"), returning the message. Pure apart from the previous publish's file checks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/patch-publish/GameScan.h"
#include "tools/patch-publish/PackageJobs.h"
#include "tools/patch-publish/PreviousPublish.h"

namespace publish {

struct PublishPlan {
  std::vector<PackageJob> jobs;
  size_t mainCount = 0;  // jobs before this index form the main list, the rest the translate list
};

// `previous` may be null (no reuse).
std::string MakePlan(const std::vector<SourceFile>& game, const std::vector<SourceFile>& translate,
                     const PreviousPublish* previous, const std::filesystem::path& dataDir,
                     PublishPlan* plan, std::vector<std::string>* notes);

}  // namespace publish

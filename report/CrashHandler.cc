/*
 * Clears old dump files beside the executable, then hands over to the platform's crash dump
 * handler. InstallCrashHandler() removes a handler before it installs one, and its result is that
 * of the installation alone.
 */
#include "report/CrashHandler.h"

#include <string>

#include "platform/CrashDump.h"
#include "platform/ExecutableFolder.h"
#include "platform/FileSystem.h"

namespace report {
namespace {

bool HasDumpExtension(const std::string& name) {
  static constexpr char kExtension[] = ".dmp";
  constexpr size_t kLength = sizeof(kExtension) - 1;
  if (name.size() < kLength) return false;
  // Compares the name's last four characters, folding ASCII letters only, so the locale plays no
  // part. "Old.DMP" has 7 characters, so i = 0 looks at index 3, the dot.
  for (size_t i = 0; i < kLength; ++i) {
    const char c = name[name.size() - kLength + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kExtension[i]) return false;
  }
  return true;
}

// Only next to the executable (the folder that becomes the working folder), never elsewhere.
void DeleteOldDumps() {
  const std::string folder = platform::ExecutableFolder();
  if (folder.empty()) return;
  platform::FolderListing listing(folder);
  platform::FolderListing::Entry entry;
  while (listing.Next(&entry)) {
    if (!entry.isFolder && HasDumpExtension(entry.name))
      platform::RemoveFile(folder + "/" + entry.name);
  }
}

}  // namespace

bool InstallCrashHandler() {
  DeleteOldDumps();
  RestoreCrashHandler();
  return platform::InstallCrashDumpHandler();
}

void RestoreCrashHandler() {
  platform::RemoveCrashDumpHandler();
}

}  // namespace report

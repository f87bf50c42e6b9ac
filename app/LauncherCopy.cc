/*
 * Hands this start over to a fresh copy in a fixed order: probe the old copy's lock, delete, copy,
 * lock the new file, exec. The first step that fails returns its step and error code, so each
 * later step can rely on the earlier ones. The new process builds the same path again in
 * HoldCopyLock() to take the lock over.
 */
#include "app/LauncherCopy.h"

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/GamePath.h"
#include "platform/ProcessRestart.h"

namespace app {
namespace {

constexpr mode_t kExecutableMode = 0755;

std::string CopyPath() {
  return "./" + platform::ResolveGamePath(kLauncherCopyName);
}

}  // namespace

bool StartsCopy(std::string_view commandLine) {
  return commandLine.find(kLauncherCopyName) == std::string_view::npos &&
         commandLine.find("-noreborn") == std::string_view::npos;
}

CopyStartFailure StartCopy(const std::vector<std::string>& arguments) {
  using Step = CopyStartFailure::Step;
  const std::string copy = CopyPath();
  {
    const platform::InstanceLock probe = platform::InstanceLock::Acquire(copy, false);
    if (probe.Busy()) {
      return {Step::kDelete, platform::InstanceLock::kSharingViolation, probe.HolderPid()};
    }
  }
  // The probe's scope has ended here, before the fresh lock is taken below. ENOENT passes because
  // a first start has no copy to delete.
  const int removed = platform::RemoveFile(copy);
  if (removed != 0 && removed != ENOENT) return {Step::kDelete, removed};

  // No flush: a copy lost in a crash is made again by the next start.
  const int error = platform::CopyFile(kLauncherName, copy, kExecutableMode);
  if (error != 0) return {Step::kCopy, error};
  platform::InstanceLock lock = platform::InstanceLock::Acquire(copy, false);
  if (!lock.Held()) return {Step::kCopy, lock.Error()};
  if (!lock.KeepAcrossExec()) return {Step::kStart, EBADF};

  // The copy's name as first argument makes StartsCopy() false there, which ends the chain of
  // copies.
  std::vector<std::string> argv{std::string(kLauncherCopyName)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return {Step::kStart, platform::ReplaceProcess(copy, argv)};
}

platform::InstanceLock HoldCopyLock() {
  return platform::InstanceLock::Adopt(CopyPath());
}

}  // namespace app

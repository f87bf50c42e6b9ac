/*
 * Sorts a failed hand-over into one of three refusals, tested from the most specific to the most
 * general, each returning its own text and exit status. The order matters because the later
 * branches treat the error as an errno value, which the sharing violation is not.
 */
#include "app/StartRefusal.h"

#include <cerrno>
#include <cstring>

#include "platform/StorageFault.h"

namespace app {
namespace {

// The statuses of the launcher's exit status table.
constexpr int kFailedStatus = 1;
constexpr int kLocalDiskStatus = 5;
constexpr int kAnotherLauncherStatus = 6;

std::string Quoted(std::string_view folder) {
  return "\"" + std::string(folder) + "\"";
}

}  // namespace

StartRefusal DescribeCopyFailure(const CopyStartFailure& failure, std::string_view folder) {
  StartRefusal refusal;
  // Must come before strerror: the code is 32, which Linux would describe as a broken pipe.
  if (failure.step == CopyStartFailure::Step::kDelete &&
      failure.error == platform::InstanceLock::kSharingViolation) {
    refusal.anotherLauncher = true;
    refusal.holder = failure.holder;
    refusal.exitCode = kAnotherLauncherStatus;
    // A holder of 4321 gives " (process 4321)"; 0 means unknown and adds nothing.
    const std::string process =
        failure.holder > 0 ? " (process " + std::to_string(failure.holder) + ")" : "";
    refusal.text = "another launcher already runs in " + std::string(folder) + process +
                   "; its window is brought to the front. Use it, or close it before starting "
                   "the launcher again.";
    return refusal;
  }
  const std::string reason = std::strerror(failure.error);
  // A failed start is left to the general text even for a storage error, since the copy has
  // already been written by then.
  if (failure.step != CopyStartFailure::Step::kStart &&
      platform::IsRepeatingStorageError(failure.error)) {
    refusal.exitCode = kLocalDiskStatus;
    // A full disk or an exhausted quota needs space freed, not other permissions.
    if (failure.error == ENOSPC || failure.error == EDQUOT) {
      refusal.text = "the game folder " + Quoted(folder) +
                     " has no room for the launcher's copy (" + reason +
                     "). Free some space on its disk and start the launcher again.";
    } else {
      refusal.text = "the game folder " + Quoted(folder) + " cannot be written to (" + reason +
                     "). The launcher writes its copy " + std::string(kLauncherCopyName) +
                     " and the game's files there: make the folder writable for you (or install "
                     "the game in a folder you can write to) and start the launcher again.";
    }
    return refusal;
  }
  refusal.exitCode = kFailedStatus;
  // Completes "cannot be": a kStart failure with EBADF reads "cannot be started (Bad file
  // descriptor)".
  const char* step = failure.step == CopyStartFailure::Step::kDelete ? "deleted"
                     : failure.step == CopyStartFailure::Step::kCopy ? "made"
                                                                     : "started";
  refusal.text = std::string(kLauncherCopyName) + " in " + Quoted(folder) + " cannot be " + step +
                 " (" + reason + "). Start the launcher again; if this repeats, reinstall it.";
  return refusal;
}

}  // namespace app

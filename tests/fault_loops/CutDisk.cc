/*
 * Builds and takes down the stacked loop mounts by running system tools through the shell. The
 * constructor checks its requirements in turn and stops at the first one missing, leaving the
 * reason in error_. Successful mounts are appended to mounts_, Unmount takes them off again, and
 * the destructor works backwards through whatever is left. Commands outside the destructor go
 * through Run, which records the text of a failure.
 */
#include "tests/fault_loops/CutDisk.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/ShellCommand.h"

namespace fault_loops {

namespace fs = std::filesystem;
using testing_support::Quote;

namespace {

// Room for a few images of the install; sparse, so only what is written takes space.
constexpr const char* kBtrfsBytes = "1G";
constexpr auto kBusyLimit = std::chrono::seconds(20);

bool KernelHasBtrfs() {
  std::ifstream in("/proc/filesystems");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The tab before and the newline after make this match a whole name, not part of a longer one.
  return text.find("\tbtrfs\n") != std::string::npos;
}

}  // namespace

CutDisk::CutDisk(const fs::path& work) : work_(work), btrfs_(work / "btrfs") {
  if (geteuid() != 0) {
    error_ = "loop mounts need root";
    return;
  }
  if (!fs::exists("/usr/sbin/mkfs.btrfs") && !fs::exists("/sbin/mkfs.btrfs")) {
    error_ = "mkfs.btrfs is missing (btrfs-progs; scripts/install-deps.sh installs it)";
    return;
  }
  // The result of modprobe is ignored because the second look at the kernel's list decides; a
  // failure text it left is replaced there.
  if (!KernelHasBtrfs()) Run("modprobe btrfs");
  if (!KernelHasBtrfs()) {
    error_ = "this kernel has no btrfs";
    return;
  }
  fs::create_directories(btrfs_);
  const std::string backing = Quote((work_ / "btrfs.img").string());
  if (!Run("truncate -s " + std::string(kBtrfsBytes) + " " + backing) ||
      !Run("mkfs.btrfs -q " + backing)) {
    return;
  }
  if (!Run("mount -o loop " + backing + " " + Quote(btrfs_.string()))) {
    // The error_ on the right is still the text that Run stored for the failed mount, so the
    // message keeps the tool's own reason.
    error_ = "no loop device for the btrfs disk: " + error_;
    return;
  }
  mounts_.push_back(btrfs_);
}

CutDisk::~CutDisk() {
  // The btrfs disk was mounted first and holds the files behind the ext4 mounts, so it has to go
  // last.
  for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
    // Lazily when busy: a killed process's last references go on their own.
    if (testing_support::RunShellCommand("umount " + Quote(it->string()) + " 2>/dev/null")
            .exitCode != 0) {
      testing_support::RunShellCommand("umount -l " + Quote(it->string()) + " 2>/dev/null");
    }
  }
}

// Standard error is merged into the output so that error_ holds the tool's message. A success does
// not clear an older error_, so the return value tells whether a call worked.
bool CutDisk::Run(const std::string& command) {
  const testing_support::ShellRun run = testing_support::RunShellCommand(command + " 2>&1");
  if (run.exitCode == 0) return true;
  error_ = command + ": " + run.output;
  return false;
}

bool CutDisk::MakeImage(const std::string& image, uint64_t bytes) {
  const std::string path = Quote(Image(image).string());
  return Run("truncate -s " + std::to_string(bytes) + " " + path) && Run("mkfs.ext4 -q -F " + path);
}

bool CutDisk::Cut(const std::string& from, const std::string& to) {
  // With "always", cp fails when it cannot share the blocks. A fallback to an ordinary copy would
  // read the live image over a span of time, not at one instant.
  return Run("cp --reflink=always " + Quote(Image(from).string()) + " " +
             Quote(Image(to).string()));
}

bool CutDisk::RemoveImage(const std::string& image) {
  std::error_code error;
  // A missing image is not an error to fs::remove, so removing it twice succeeds.
  fs::remove(Image(image), error);
  if (error) error_ = "removing " + image + ": " + error.message();
  return !error;
}

bool CutDisk::Mount(const std::string& image, const fs::path& folder) {
  if (!Run("mount -t ext4 -o loop " + Quote(Image(image).string()) + " " +
           Quote(folder.string()))) {
    return false;
  }
  mounts_.push_back(folder);
  return true;
}

bool CutDisk::Unmount(const fs::path& folder) {
  const auto newest = std::find(mounts_.rbegin(), mounts_.rend(), folder);
  if (newest == mounts_.rend()) {
    error_ = folder.string() + " is not mounted here";
    return false;
  }
  // A helper the launcher started detached (its desktop registration) may still stand in the
  // folder for a moment after the launcher is gone.
  const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
  while (!Run("umount " + Quote(folder.string()))) {
    // On giving up, the folder stays in mounts_, so the destructor tries it again.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The base() of a reverse iterator points one past its element, so next() is needed to erase the
  // element itself. The loop above leaves mounts_ alone, which keeps newest valid.
  mounts_.erase(std::next(newest).base());
  return true;
}

}  // namespace fault_loops

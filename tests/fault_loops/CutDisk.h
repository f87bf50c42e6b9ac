// A disk whose power can be cut, on one machine without device-mapper: a btrfs file system in a
// sparse file (loop-mounted at "<work>/btrfs") holds ext4 images, and an image is loop-mounted
// where the install lives. Cut() copies the live image with "cp --reflink=always": one instant of
// what the loop disk had received, without what was still only in ext4's page cache. Mounting
// that copy in the live one's place is the reboot (ext4 replays its journal).
//
// Needs root, btrfs-progs, loop devices and btrfs in the kernel; Error() says which was missing
// (the test is then skipped). Every mount is undone by the destructor, newest first, also when a
// test fails midway (mount -o loop frees its loop device at unmount). Not thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fault_loops {

class CutDisk {
 public:
  explicit CutDisk(const std::filesystem::path& work);
  ~CutDisk();
  CutDisk(const CutDisk&) = delete;
  CutDisk& operator=(const CutDisk&) = delete;

  // "" when the disk is usable, else why not.
  const std::string& Error() const { return error_; }

  // Images are files on the btrfs disk, named without a folder. Each call returns false and
  // sets Error() on failure.
  bool MakeImage(const std::string& image, uint64_t bytes);
  // The cut: `to` becomes a copy of `from` as the disk holds it now.
  bool Cut(const std::string& from, const std::string& to);
  bool RemoveImage(const std::string& image);
  // Mounts `image` at `folder` with ext4's defaults; Unmount() undoes the newest mount there.
  bool Mount(const std::string& image, const std::filesystem::path& folder);
  bool Unmount(const std::filesystem::path& folder);

 private:
  bool Run(const std::string& command);
  std::filesystem::path Image(const std::string& image) const { return btrfs_ / image; }

  std::filesystem::path work_;
  std::filesystem::path btrfs_;
  std::vector<std::filesystem::path> mounts_;  // oldest first
  std::string error_;
};

}  // namespace fault_loops

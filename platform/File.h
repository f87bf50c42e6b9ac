// An open file descriptor that closes itself.
//
// Open() resolves the game path first (see GamePath.h), so every caller gets the
// case-insensitive lookup. Reads and writes retry after signals and short transfers. A failed
// open leaves an invalid File whose Error() holds the errno value. Not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class File {
 public:
  enum class Mode {
    kRead,       // existing file, read only
    kWrite,      // create or truncate, write only
    kReadWrite,  // create when missing, keep contents
    kAppend,     // create when missing, every write at the end
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File Open(std::string_view gamePath, Mode mode);
  // A new file in the folder `folderGamePath` that has no name (O_TMPFILE), read and write: it
  // is gone when closed, also after a crash. Invalid where the file system cannot make one.
  static File OpenTemporary(std::string_view folderGamePath);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int Error() const { return error_; }

  // Reads until `size` bytes or the end of the file; returns the count, or -1 on error.
  int64_t Read(void* buffer, size_t size);
  // Same at an absolute offset, without moving the file position.
  int64_t ReadAt(void* buffer, size_t size, uint64_t offset);
  bool WriteAll(const void* data, size_t size);
  bool WriteAllAt(const void* data, size_t size, uint64_t offset);
  // Size in bytes, or -1.
  int64_t Size() const;
  bool Seek(uint64_t offset);
  bool Truncate(uint64_t size);
  // Gives back the disk space of `length` bytes from `offset` (they read as zeros after);
  // false where the file system cannot.
  bool Discard(uint64_t offset, uint64_t length);
  // Sets the file's permission bits (0644, 0755, ...).
  bool SetPermissions(uint32_t mode);
  // Sync() flushes contents and metadata to the disk; DataSync() the contents and what reading
  // them back needs (the size), not the times. A failure of either is a storage failure
  // (StorageFault.h) and false.
  bool Sync();
  bool DataSync();
  // Starts writing `length` bytes from `offset` (0: to the end) to the disk and returns without
  // waiting, so a later Sync(), DataSync() or file system flush finds them under way or done
  // instead of starting them all at once. Promises nothing about durability; a failure is
  // ignored (the later flush reports it).
  void StartWriteBack(uint64_t offset, uint64_t length);
  // Closes now; false when the kernel reported a delayed write error.
  bool Close();

 private:
  explicit File(int fd, int error) : fd_(fd), error_(error) {}

  int fd_ = -1;
  int error_ = 0;
};

// Reads a whole game file of at most `maxBytes` into `out`. False when it cannot be opened or read,
// or is larger than `maxBytes` (then `out` is left empty).
// Same as ReadWholeFile (AtomicFile.h) after resolving the game path.
bool ReadFileBytes(std::string_view gamePath, std::string* out, size_t maxBytes);

}  // namespace platform

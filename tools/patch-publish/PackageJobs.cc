/*
 * Turns a list of jobs into packages on several threads and fills in each job's size, CRC and
 * digests. RunJobs hands out indexes from an atomic counter, and RunJob settles one job: carry the
 * previous package over, take only the CRC, link the previous package, or build a new one. Workers
 * share the counter, the progress atomics and, under one mutex, the first error and the count of
 * running threads. WriteNewFile and LinkOrCopy put the results on disk, making the target's folder
 * first.
 */
#include "tools/patch-publish/PackageJobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/CCrc32.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "pack/PackageBuild.h"
#include "pack/SplitFileFormat.h"
#include "platform/AtomicFile.h"
#include "platform/ByteBuffer.h"
#include "tools/patch-publish/ReleaseCheck.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr int kPackageLevel = 9;

std::string ReadWhole(const fs::path& path, platform::ByteBuffer* bytes) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return path.string() + ": " + ec.message();
  // Checked before the buffer is sized; the limit also keeps the later cast of the size to
  // uint32_t from losing bits.
  if (size > pack::split_file_format::kMaxEntrySize) {
    return path.string() + ": larger than a package can hold (1 GiB)";
  }
  bytes->resize(size);
  std::ifstream in(path, std::ios::binary);
  // A file that shrank since file_size fails the read, and one that grew still has a byte to peek
  // at. An empty file passes: zero bytes are read and the peek meets the end.
  if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size)) ||
      in.peek() != std::ifstream::traits_type::eof()) {
    return path.string() + ": could not be read whole (changed while publishing?)";
  }
  return "";
}

std::string MakeFolderOf(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // Success is judged by the folder being there, so one that already exists, or that another
  // worker has just made, is fine.
  if (!fs::is_directory(path.parent_path())) {
    return path.parent_path().string() + ": " + ec.message();
  }
  return "";
}

// The SHA-256 of a previous package this job links.
std::string DigestFile(const fs::path& path, patch::Sha256Digest* digest) {
  std::string bytes;
  if (const int rc =
          platform::ReadWholeFile(path.string(), pack::split_file_format::kMaxStoredSize, &bytes);
      rc != 0) {
    return path.string() + ": " + std::generic_category().message(rc);
  }
  *digest = patch::Sha256Of(bytes);
  return "";
}

// Writes only to its own job, which is why workers need no lock around it.
std::string RunJob(PackageJob& job) {
  // A job without a source must have `previous` set, as it is dereferenced unchecked. Size and CRC
  // come from the previous list entry, not from reading the package.
  if (job.source.empty()) {
    job.size = static_cast<uint64_t>(job.previous->size);
    job.crc = job.previous->crc;
    job.reused = true;
    if (!job.packaged) return "";
    if (job.digest) {
      PackageDigests digests;
      if (std::string error = DigestPackageFile(job.previous->package, job.enciphered, &digests);
          !error.empty()) {
        return error;
      }
      job.installedDigest = digests.installed;
      job.packageDigest = digests.package;
    }
    return LinkOrCopy(job.previous->package, job.target);
  }
  platform::ByteBuffer bytes;
  if (std::string error = ReadWhole(job.source, &bytes); !error.empty()) return error;
  job.size = bytes.size();
  job.crc = core::CCrc32().Crc32cBuffer(bytes.data(), bytes.size());
  // Size and CRC are set before this return because an unpackaged job still needs them.
  if (!job.packaged) return "";
  if (job.digest) job.installedDigest = patch::Sha256Of(std::span(bytes.data(), bytes.size()));
  const PreviousEntry* previous = job.previous ? &*job.previous : nullptr;
  // The time is not compared: a file that was only touched, with equal size and CRC, keeps its old
  // package.
  if (previous && static_cast<uint64_t>(previous->size) == job.size && previous->crc == job.crc) {
    job.reused = true;
    if (job.digest) {
      if (std::string error = DigestFile(previous->package, &job.packageDigest); !error.empty()) {
        return error;
      }
    }
    return LinkOrCopy(previous->package, job.target);
  }
  // The name stored in the package is the target's file name without its first character, so
  // "_Launcher.exe" holds "Launcher.exe".
  const std::u16string fileName = core::ToWide(job.target.filename().string().substr(1));
  const std::u16string password = core::ToWide(core::Deployment().dataPackagePassword);
  std::vector<uint8_t> package;
  if (!pack::PackageBuild(bytes.data(), static_cast<uint32_t>(bytes.size()), fileName.c_str(),
                          job.time, job.enciphered ? password.c_str() : nullptr, kPackageLevel,
                          &package)) {
    return job.source.string() + ": the package could not be made";
  }
  if (job.digest) job.packageDigest = patch::Sha256Of(package);
  return WriteNewFile(job.target, package.data(), package.size());
}

}  // namespace

std::string WriteNewFile(const fs::path& path, const void* data, size_t size) {
  if (std::string error = MakeFolderOf(path); !error.empty()) return error;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so a write that fails only then, as on a full disk, still
  // shows in the stream state tested next.
  out.close();
  if (!out) return path.string() + ": could not be written";
  return "";
}

std::string LinkOrCopy(const fs::path& from, const fs::path& to) {
  if (std::string error = MakeFolderOf(to); !error.empty()) return error;
  std::error_code ec;
  // A linked package shares its data with the earlier publish, so changing it in place would
  // change both.
  fs::create_hard_link(from, to, ec);
  if (!ec) return "";
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return to.string() + ": could not be linked or copied from " + from.string();
  return "";
}

unsigned WorkerCount(unsigned jobs) {
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one.
  return jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
}

// `workers` must be at least 1, as WorkerCount ensures: with 0 no job runs and the result is still
// empty. `jobs` must not be resized meanwhile, since workers hold references into it.
std::string RunJobs(std::vector<PackageJob>& jobs, unsigned workers, JobProgress& progress,
                    const std::function<void()>& tick) {
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable changed;
  std::string firstError;      // guarded by `lock`
  unsigned running = workers;  // guarded by `lock`
  std::atomic<bool> failed{false};
  auto work = [&] {
    // Each `next++` yields a different index, so no two workers get the same job. After a failure
    // the others finish the job in hand and take no more.
    for (size_t i = next++; i < jobs.size() && !failed.load(); i = next++) {
      std::string error = RunJob(jobs[i]);
      if (!error.empty()) {
        std::lock_guard<std::mutex> hold(lock);
        // The exchange returns false only for the first failure, so later ones don't replace its
        // message.
        if (!failed.exchange(true)) firstError = std::move(error);
        break;
      }
      progress.bytesDone += jobs[i].size;
      if (jobs[i].reused) ++progress.reused;
      ++progress.jobsDone;
    }
    // Also reached after a failure; the `break` has released the lock by then, so it isn't taken
    // twice.
    std::lock_guard<std::mutex> hold(lock);
    --running;
    changed.notify_one();
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
  {
    std::unique_lock<std::mutex> hold(lock);
    while (running > 0) {
      changed.wait_for(hold, std::chrono::milliseconds(100));
      // `tick` runs unlocked so that slow output doesn't hold up workers that are finishing.
      hold.unlock();
      tick();
      hold.lock();
    }
  }
  for (std::thread& thread : threads) thread.join();
  return firstError;
}

}  // namespace publish

// ChecksumAhead: CRC-32C of pack entries and loose files computed on worker threads ahead of a
// consumer that takes the results strictly in order, so a check keeps every decision, message
// and report line in its order while the reading and decoding use every core.
//
// The consumer's thread describes job i with the planner (a copy of a pack record, a loose
// file's game path, or nothing to compute), at most kLookAhead jobs ahead of the one it takes;
// the planner is only ever called on that thread, in index order, so it may read state the
// consumer changes. Workers (one per core, each with its own PackEntryReader and file buffer)
// compute the jobs; Take(i) waits for job i. Memory: the look-ahead's records and each
// worker's buffers (the largest entry read), not the files' bytes.
//
// Failures are values: an entry's status as PackEntryReader gives it, a file that cannot be
// opened or read kUnreadable. When `stop` becomes true the workers leave after the read at
// hand (a file is read in chunks) and Take returns null for a job not finished by then. When
// no thread can be started, Take computes each job itself.
//
// Thread-safety: construct, Take and destroy on the consumer's thread. The pack's split list
// and records must not change while the object lives (entries may be marked deleted: jobs hold
// copies). Destruction stops the workers and waits for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pack/PackCtrl.h"
#include "pack/PackEntryReader.h"
#include "pack/PkgFileInfo.h"

namespace pack {

struct ChecksumJob {
  enum class Kind { kNone, kEntry, kFile };
  Kind kind = Kind::kNone;
  PkgFileInfo entry;  // kEntry: the record to read back
  std::string path;   // kFile: the game path to read
};

struct ChecksumResult {
  ChecksumJob job;
  PackEntryReader::Checksum value;  // kNone: status kNoData, crc 0
};

class ChecksumAhead {
 public:
  using Planner = std::function<ChecksumJob(int32_t index)>;
  static constexpr int32_t kLookAhead = 256;
  static constexpr size_t kFileChunk = 256 * 1024;

  // One per core, at least one.
  static int DefaultThreads();

  // Jobs 0 .. count - 1; `stop` may be null (never stopped); `threads` 0 computes in Take.
  ChecksumAhead(const PackCtrl& pack, int32_t count, Planner planner, const std::atomic<bool>* stop,
                int threads = DefaultThreads());
  ~ChecksumAhead();
  ChecksumAhead(const ChecksumAhead&) = delete;
  ChecksumAhead& operator=(const ChecksumAhead&) = delete;

  // The result of job `index`, valid until the next call. Call with 0, 1, 2, ... in turn.
  // Null when a stop was requested before the job was finished.
  const ChecksumResult* Take(int32_t index);

 private:
  struct Slot {
    ChecksumResult result;
    bool ready = false;  // guarded by m_mutex once the job is published
  };
  struct Worker {
    explicit Worker(const PackCtrl& pack) : reader(pack) {}
    PackEntryReader reader;
    std::unique_ptr<uint8_t[]> chunk;
  };

  void Plan(int32_t until);
  void Run(Worker* worker);
  // Computes the slot's job; false when a stop cut it short.
  bool Compute(Worker& worker, ChecksumResult* result) const;
  bool FileCrc(Worker& worker, ChecksumResult* result) const;
  bool StopRequested() const { return m_stop != nullptr && m_stop->load(); }

  const int32_t m_count;
  Planner m_planner;
  const std::atomic<bool>* m_stop;
  std::vector<Slot> m_slots;  // job i lives in slot i % kLookAhead

  std::mutex m_mutex;
  std::condition_variable m_jobAdded;     // workers wait for jobs
  std::condition_variable m_jobFinished;  // the consumer waits for its job
  int32_t m_planned = 0;                  // jobs below are in their slots (guarded)
  int32_t m_handed = 0;                   // jobs below went to a worker or needed none (guarded)
  bool m_shutdown = false;                // guarded

  std::vector<std::unique_ptr<Worker>> m_workers;  // the last one computes inline when no thread
  std::vector<std::thread> m_threads;
};

}  // namespace pack

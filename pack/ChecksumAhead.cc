#include "pack/ChecksumAhead.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "core/crc32c/Crc32c.h"
#include "platform/File.h"

namespace pack {
namespace {

constexpr int kMaxThreads = 16;

}  // namespace

int ChecksumAhead::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

ChecksumAhead::ChecksumAhead(const PackCtrl& pack, int32_t count, Planner planner,
                             const std::atomic<bool>* stop, int threads)
    : m_count(std::max(count, 0)),
      m_planner(std::move(planner)),
      m_stop(stop),
      m_slots(static_cast<size_t>(kLookAhead)) {
  // Every reader is made here, on the consumer's thread, while the pack is not changing.
  for (int i = 0; i < std::max(threads, 1); ++i)
    m_workers.push_back(std::make_unique<Worker>(pack));
  for (int i = 0; i < threads; ++i) {
    Worker* worker = m_workers[static_cast<size_t>(i)].get();
    // A thread that cannot be started leaves its work to the others, or to Take.
    try {
      m_threads.emplace_back([this, worker] { Run(worker); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

ChecksumAhead::~ChecksumAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = true;
  }
  m_jobAdded.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

// Describes jobs up to `until` (exclusive) outside the lock: each one's slot held a job already
// taken (so below m_handed), and no worker looks at a slot before m_planned covers it.
void ChecksumAhead::Plan(int32_t until) {
  until = std::min(until, m_count);
  if (until <= m_planned) return;
  for (int32_t i = m_planned; i < until; ++i) {
    Slot& slot = m_slots[static_cast<size_t>(i % kLookAhead)];
    slot.result.job = m_planner(i);
    slot.result.value = {};
    slot.ready = slot.result.job.kind == ChecksumJob::Kind::kNone;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_planned = until;
  }
  m_jobAdded.notify_all();
}

const ChecksumResult* ChecksumAhead::Take(int32_t index) {
  if (index < 0 || index >= m_count) return nullptr;
  // Topped up by half a window at a time, so idle workers are woken once per batch.
  if (m_planned - index < kLookAhead / 2) Plan(index + kLookAhead);
  Slot& slot = m_slots[static_cast<size_t>(index % kLookAhead)];
  if (m_threads.empty()) {
    if (!slot.ready) {
      if (!Compute(*m_workers.back(), &slot.result)) return nullptr;
      slot.ready = true;
    }
    return &slot.result;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  m_jobFinished.wait(lock, [&] { return slot.ready || StopRequested(); });
  if (!slot.ready) return nullptr;
  // Workers never look back past a taken job, so Plan may reuse its slot without the lock.
  m_handed = std::max(m_handed, index + 1);
  return &slot.result;
}

void ChecksumAhead::Run(Worker* worker) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    while (m_handed < m_planned && m_slots[static_cast<size_t>(m_handed % kLookAhead)].ready) {
      ++m_handed;
    }
    if (m_shutdown || StopRequested()) break;
    if (m_handed == m_planned) {
      m_jobAdded.wait(lock);
      continue;
    }
    Slot& slot = m_slots[static_cast<size_t>(m_handed % kLookAhead)];
    ++m_handed;
    lock.unlock();
    const bool finished = Compute(*worker, &slot.result);
    lock.lock();
    if (!finished) break;
    slot.ready = true;
    m_jobFinished.notify_all();
  }
  // The consumer may be waiting for a job no one will finish now.
  m_jobFinished.notify_all();
}

bool ChecksumAhead::Compute(Worker& worker, ChecksumResult* result) const {
  switch (result->job.kind) {
    case ChecksumJob::Kind::kEntry:
      if (StopRequested()) return false;
      result->value = worker.reader.EntryCrc(result->job.entry);
      return true;
    case ChecksumJob::Kind::kFile:
      return FileCrc(worker, result);
    case ChecksumJob::Kind::kNone:
      break;
  }
  return true;
}

// Streams the file through the worker's one buffer: a fresh buffer per file would pay a page
// fault for every 4 KiB it touches.
bool ChecksumAhead::FileCrc(Worker& worker, ChecksumResult* result) const {
  result->value = {PackEntryReader::Status::kUnreadable, 0};
  if (!worker.chunk) worker.chunk.reset(new (std::nothrow) uint8_t[kFileChunk]);
  if (!worker.chunk) {
    result->value.status = PackEntryReader::Status::kNoMemory;
    return true;
  }
  platform::File file = platform::File::Open(result->job.path, platform::File::Mode::kRead);
  if (!file.IsOpen()) return true;
  uint32_t crc = 0;
  for (;;) {
    if (StopRequested()) return false;
    const int64_t got = file.Read(worker.chunk.get(), kFileChunk);
    if (got < 0) return true;
    crc = core::crc32c::Extend(crc, worker.chunk.get(), static_cast<size_t>(got));
    if (static_cast<size_t>(got) < kFileChunk) break;
  }
  result->value = {PackEntryReader::Status::kOk, crc};
  return true;
}

}  // namespace pack

#include "patch/PackageDecodeAhead.h"

#include <algorithm>
#include <new>
#include <span>
#include <system_error>

#include "core/CCrc32.h"
#include "pack/PackageReader.h"
#include "pack/codec/StreamCodec.h"
#include "patch/DeltaCodec.h"
#include "patch/DigestObserver.h"

namespace patch {
namespace {

constexpr int kMaxThreads = 16;

}  // namespace

int PackageDecodeAhead::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

PackageDecodeAhead::PackageDecodeAhead(std::function<void()> finished, int threads)
    : m_finished(std::move(finished)) {
  for (int i = 0; i < threads; ++i) {
    // A thread that cannot be started leaves its work to the others, or to Take.
    try {
      m_threads.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

PackageDecodeAhead::~PackageDecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = true;
    m_todo.clear();
  }
  m_added.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void PackageDecodeAhead::Submit(PackageJob job) {
  auto slot = std::make_unique<Slot>();
  if (job.arrived && job.keptFile.empty()) {
    // Made here, not on a worker: memory freed on this thread then goes back to the heap it
    // came from instead of piling up in each worker's own. Not cleared: the decoder writes
    // every byte that counts; large ones come on huge pages.
    try {
      slot->result.data.resize(size_t{job.length} + 1);
    } catch (const std::bad_alloc&) {
      slot->result.data = {};
    }
  }
  slot->bytes = job.keptFile.empty() ? job.package.size() + job.length + job.deltaBase.size() : 0;
  m_queuedBytes += slot->bytes;
  slot->job = std::move(job);
  Slot* raw = slot.get();
  m_queue.push_back(std::move(slot));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_todo.push_back(raw);
  }
  m_added.notify_one();
}

bool PackageDecodeAhead::OldestReady() {
  if (m_queue.empty()) return false;
  if (m_threads.empty()) return true;  // Take decodes it
  std::lock_guard<std::mutex> lock(m_mutex);
  Slot* oldest = m_queue.front().get();
  // The worker that finishes it calls `finished`: the caller waits for it elsewhere.
  m_awaited = oldest->ready ? nullptr : oldest;
  return oldest->ready;
}

DecodedPackage PackageDecodeAhead::Take() {
  Slot* slot = m_queue.front().get();
  if (m_threads.empty()) {
    // Slots are decoded in submission order: the front is the next one to do.
    m_todo.pop_front();
    Decode(slot);
  } else {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [slot] { return slot->ready; });
  }
  DecodedPackage result = std::move(slot->result);
  m_queuedBytes -= slot->bytes;
  m_queue.pop_front();
  return result;
}

void PackageDecodeAhead::Run() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_added.wait(lock, [this] { return m_shutdown || !m_todo.empty(); });
      if (m_shutdown) return;
      slot = m_todo.front();
      m_todo.pop_front();
    }
    Decode(slot);
    bool awaited = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      slot->ready = true;
      awaited = slot == m_awaited;
      if (awaited) m_awaited = nullptr;
    }
    m_done.notify_one();
    if (awaited && m_finished) m_finished();
  }
}

// Runs on a worker with the slot to itself: the consumer reads it only once it is ready.
void PackageDecodeAhead::Decode(Slot* slot) {
  PackageJob& job = slot->job;
  DecodedPackage& result = slot->result;
  result.arrived = job.arrived;
  result.package = std::move(job.package);
  // Stored from its file in pieces by the session, in its turn.
  result.keptFile = std::move(job.keptFile);
  if (!result.arrived || !result.keptFile.empty()) return;
  if (job.delta) {
    Rebuild(slot);
    return;
  }
  // Before the cipher runs in place: the record names the package as served.
  if (job.digests) {
    result.packageDigest = job.packageDigest ? *job.packageDigest : Sha256Of(result.package);
  }
  if (result.data.size() != size_t{job.length} + 1) return;  // no memory for it
  using Status = pack::PackageReader::Status;
  std::vector<uint8_t>& package = result.package;
  pack::PackageReader reader(package.data(), package.size());
  // One byte more than listed: a stream that goes on past the listed size is told apart from a
  // short destination.
  const uint32_t capacity = job.length + 1;
  // The digest rides on the decode's CRC pass when the record's size is the listed one, the
  // bytes the session stores; another size is bad data, hashed apart.
  const bool listedSize = reader.Record().size == job.length;
  DigestObserver digest;
  const pack::PackageReader::Decoded decoded =
      reader.Decode(job.expectedCrc, job.password.empty() ? nullptr : job.password.c_str(),
                    result.data.data(), capacity, job.digests && listedSize ? &digest : nullptr);
  if (decoded.status != Status::kTooShort) result.packageCrc = reader.Record().crc;
  result.status = decoded.status;
  result.decoded = decoded.status == Status::kOk;
  if (!result.decoded) return;
  if (job.digests) {
    result.dataDigest = listedSize
                            ? digest.Finish()
                            : Sha256Of(std::span<const uint8_t>(result.data.data(), job.length));
  }
  if (listedSize) {
    result.crc = decoded.crc;
    result.storedStreamLength = decoded.storedStreamLength;
  } else {
    // The session stores the listed length: a record naming another size is proved on those
    // bytes, and its stream is not theirs.
    result.crc = core::CCrc32().Crc32cBuffer(result.data.data(), job.length);
  }
}

void PackageDecodeAhead::Rebuild(Slot* slot) {
  PackageJob& job = slot->job;
  DecodedPackage& result = slot->result;
  result.fromDelta = true;
  // Taken as it arrived under a signed release, here otherwise.
  const Sha256Digest received = job.packageDigest ? *job.packageDigest : Sha256Of(result.package);
  if (received != job.deltaDigest) {
    result.deltaProblem = "differs from the delta index";
    return;
  }
  if (result.data.size() != size_t{job.length} + 1) {
    result.deltaProblem = std::string(DeltaStatusText(DeltaStatus::kNoMemory));
    return;
  }
  const DeltaStatus status = ApplyDelta(job.deltaBase, result.package, job.length, result.data);
  // The old bytes are no longer needed; the delta is not a package the pack could adopt.
  job.deltaBase = {};
  result.package.clear();
  if (status != DeltaStatus::kOk) {
    result.deltaProblem = std::string(DeltaStatusText(status));
    return;
  }
  result.crc = core::CCrc32().Crc32cBuffer(result.data.data(), job.length);
  if (result.crc != job.expectedCrc) {
    result.deltaProblem = "rebuilds bytes whose CRC-32C is not the listed one";
    return;
  }
  if (job.digests || job.rebuiltDigest)
    result.dataDigest = Sha256Of(std::span<const uint8_t>(result.data.data(), job.length));
  if (job.rebuiltDigest && result.dataDigest != *job.rebuiltDigest) {
    result.deltaProblem = "rebuilds bytes that are not the signed release's";
    return;
  }
  if (job.streamLevel >= 0 && job.length != 0) {
    result.rebuiltStream.resize(pack::StreamCompressBound(job.length));
    size_t streamLength = result.rebuiltStream.size();
    if (pack::StreamCompress(result.rebuiltStream.data(), &streamLength, result.data.data(),
                             job.length, job.streamLevel) == pack::kStreamOk &&
        streamLength <= UINT32_MAX) {
      result.rebuiltStream.resize(streamLength);
      result.storedStreamLength = static_cast<uint32_t>(streamLength);
    } else {
      // The pack encodes them itself then.
      result.rebuiltStream.clear();
    }
  }
  result.decoded = true;
}

}  // namespace patch

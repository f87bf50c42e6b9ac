#include "patch/TransferPool.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/WideFormat.h"
#include "pack/PackageFormat.h"
#include "platform/File.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

using Clock = std::chrono::steady_clock;

// A package's header and record before its stream: the least a package of `size` bytes takes.
constexpr size_t kPackageHead = pack::package_format::kStreamOffset;
// Packages further ahead of the next in order than this wait, however small they are, so the
// pool's bookkeeping stays bounded. Far enough that a slow package at the head (a throttled
// server) leaves room for a few thousand small ones behind it.
constexpr size_t kMaxAhead = 8192;
// The longest the transfers go without a turn while Next() hands out packages that are there.
constexpr std::chrono::milliseconds kPerformInterval{2};

size_t PackageCap(uint32_t size) {
  return size_t{size} * 2 + (size_t{1} << 20);
}

}  // namespace

struct TransferPool::Job {
  enum class State { kQueued, kInFlight, kWaiting, kArrived, kFailed };

  TransferPool* pool = nullptr;
  size_t index = 0;
  std::u16string name;
  std::u16string remote;
  uint32_t size = 0;
  bool optional = false;
  State state = State::kQueued;
  std::vector<uint8_t> bytes;
  // Where the bytes go instead when the memory budget was spent at the start (see StartMore):
  // the pool's spill file, from `spillOffset` on.
  platform::File* spill = nullptr;
  uint64_t spillOffset = 0;
  size_t spilled = 0;  // bytes there
  size_t held = 0;     // counted in the pool's m_Held
  TransferAttempt attempt;
  bool usedFtp = false;
  bool paused = false;
  bool tooLarge = false;
  int localError = 0;
  size_t resumeOffset = 0;
  std::u16string address;
  std::string request;
  Clock::time_point wake;
  CurlHandle curl;
  // libcurl's words on a failed attempt; made at the first start (a list of 20,000 files
  // holds that many jobs).
  std::unique_ptr<char[]> errorText;

  size_t Received() const { return spill != nullptr ? spilled : bytes.size(); }
  void DropReceived() {
    bytes.clear();
    spilled = 0;
  }
  // The first bytes received, for the verdict on a markup page instead of a package;
  // `buffer` holds them when they are in the spill file.
  std::string_view Head(char (&buffer)[2]) const {
    if (spill == nullptr) {
      return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const int64_t read = spill->ReadAt(buffer, std::min(sizeof buffer, spilled), spillOffset);
    return std::string_view(buffer, read > 0 ? static_cast<size_t>(read) : 0);
  }
  // Moves the bytes received into `*out`; false when a spilled package cannot be read back.
  bool HandOver(std::vector<uint8_t>* out) {
    if (spill == nullptr) {
      out->swap(bytes);
      return true;
    }
    out->resize(spilled);
    const bool whole =
        spill->ReadAt(out->data(), spilled, spillOffset) == static_cast<int64_t>(spilled);
    // The disk space goes back at once; the file only ever grows at its end.
    spill->Discard(spillOffset, spilled);
    spill = nullptr;
    spilled = 0;
    if (!whole) out->clear();
    return whole;
  }
};

TransferPool::TransferPool(CDownloadClient& client, PatchHost& host, const std::atomic<bool>& stop,
                           TransferPoolLimits limits)
    : m_Client(client), m_Host(host), m_Stop(stop), m_Limits(limits), m_Rate(limits.maxRecvSpeed) {
  m_Limits.maxTransfers = std::clamp(m_Limits.maxTransfers, 1, app::kMaxTransfers);
  // NewCurlHandle runs libcurl's global set-up first.
  m_Idle.push_back(NewCurlHandle());
  m_Multi.reset(curl_multi_init());
  if (m_Multi) {
    // Connections stay open for the next transfers to the same server.
    curl_multi_setopt(m_Multi.get(), CURLMOPT_MAXCONNECTS, long{m_Limits.maxTransfers} * 2);
  }
}

TransferPool::~TransferPool() {
  AbortAll();
}

void TransferPool::Add(std::u16string_view name, std::u16string_view remote, uint32_t size,
                       bool optional) {
  auto job = std::make_unique<Job>();
  job->optional = optional;
  job->pool = this;
  job->index = m_Jobs.size();
  job->name = name;
  job->remote = remote;
  job->size = size;
  m_Jobs.push_back(std::move(job));
}

bool TransferPool::Next(std::vector<uint8_t>* package) {
  package->clear();
  if (m_Next >= m_Jobs.size()) return false;
  Job& head = *m_Jobs[m_Next];
  bool shown = false;
  for (;;) {
    if (m_Stop.load()) {
      AbortAll();
      return false;
    }
    if (head.state == Job::State::kArrived || head.state == Job::State::kFailed) break;
    StartMore();
    if (!shown && head.state == Job::State::kInFlight) {
      // A new file on the bar starts empty, whatever the bar showed before.
      TransferAttempt::ShowFileBar(m_Host, -1, 0);
      shown = true;
    }
    Perform();
    if (head.state == Job::State::kArrived || head.state == Job::State::kFailed) break;
    // Transfers that just ended leave room: the next ones begin now, not after a wait that
    // only slow transfers (a throttled server) may end.
    if (StartMore() > 0) continue;
    Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kStopPollInterval));
  }
  bool arrived = head.state == Job::State::kArrived;
  if (arrived) {
    const auto length = static_cast<int64_t>(head.Received());
    TransferAttempt::ShowFileBar(m_Host, length, length);
    arrived = head.HandOver(package);
  }
  m_Held -= head.held;
  // Handed out: nothing refers to the job any more (its handle went back to the idle ones or
  // was closed); freeing it frees its buffers and the one the caller handed back.
  m_Jobs[m_Next].reset();
  ++m_Next;
  if (!m_Stop.load()) {
    // The room this package leaves goes to the next transfers while the caller applies it;
    // when packages are handed out one after another without a wait (they had all arrived),
    // the transfers in flight still get their turn every kPerformInterval.
    StartMore();
    if (Clock::now() - m_LastPerform >= kPerformInterval) Perform();
  }
  return arrived;
}

void TransferPool::Service(std::chrono::milliseconds wait) {
  if (m_Stop.load()) {
    AbortAll();
    return;
  }
  StartMore();
  Perform();
  if (StartMore() > 0) Perform();
  Wait(wait);
}

void TransferPool::Wake() {
  if (m_Multi) curl_multi_wakeup(m_Multi.get());
}

int TransferPool::StartMore() {
  const int before = m_InFlight;
  const Clock::time_point now = Clock::now();
  for (size_t i = m_Next; m_Waiting > 0 && i < m_NextStart; ++i) {
    Job& job = *m_Jobs[i];
    if (job.state != Job::State::kWaiting || job.wake > now) continue;
    if (i != m_Next && m_InFlight >= m_Limits.maxTransfers) break;
    Start(job);
  }
  while (m_NextStart < m_Jobs.size() && m_NextStart - m_Next < kMaxAhead) {
    Job& job = *m_Jobs[m_NextStart];
    const size_t need = std::max(size_t{job.size} + kPackageHead, job.held);
    const bool head = m_NextStart == m_Next;
    if (!head && m_InFlight >= m_Limits.maxTransfers) break;
    // Past the memory budget a package goes into the spill file rather than wait while the
    // head of the list is still coming: a slow package there must not hold up the ones behind
    // it. Once the head is there the caller is what is slow, and the next ones wait for room.
    const bool inMemory = head || m_Held + need <= m_Limits.memoryBudget;
    if (!inMemory && (HeadArrived() || !OpenSpill(job))) break;
    ++m_NextStart;
    if (inMemory) {
      Hold(need - job.held);
      job.held = need;
    }
    Start(job);
  }
  return m_InFlight > before ? m_InFlight - before : 0;
}

bool TransferPool::HeadArrived() const {
  return m_Next < m_Jobs.size() && m_Jobs[m_Next]->state == Job::State::kArrived;
}

bool TransferPool::OpenSpill(Job& job) {
  if (m_Limits.spillFolder.empty() || m_SpillUnavailable) return false;
  if (!m_SpillFile.IsOpen()) {
    m_SpillFile = platform::File::OpenTemporary(m_Limits.spillFolder);
    m_SpillUnavailable = !m_SpillFile.IsOpen();
    if (m_SpillUnavailable) return false;
  }
  // Each package has a region of the most it may grow to: the file is sparse, only the bytes
  // written take room, and regions are never shared.
  job.spill = &m_SpillFile;
  job.spillOffset = m_SpillEnd;
  job.spilled = 0;
  m_SpillEnd += PackageCap(job.size);
  ++m_Spilled;
  return true;
}

void TransferPool::Hold(size_t bytes) {
  m_Held += bytes;
  m_PeakHeld = std::max(m_PeakHeld, m_Held);
}

void TransferPool::Start(Job& job) {
  if (job.state == Job::State::kWaiting) --m_Waiting;
  const int32_t retries = job.attempt.Retries();
  job.usedFtp = m_Client.ChooseTransport(
      retries, retries == 0 ? CDownloadClient::m_UseFtp.load() : job.usedFtp);
  job.tooLarge = false;
  job.localError = 0;
  if (!job.errorText) job.errorText = std::make_unique<char[]>(CURL_ERROR_SIZE);
  job.errorText[0] = '\0';
  if (!m_Client.PrepareAttempt(job.name, job.remote, job.size, retries, &job.address,
                               &job.request)) {
    // No retry can make the address shorter.
    job.state = Job::State::kFailed;
    if (!job.optional && m_Client.Schedule().LimitReached(0)) m_Client.GiveUp();
    return;
  }
  // A retry gets a fresh handle, as a single download does.
  if (retries > 0 || m_Idle.empty()) {
    job.curl = NewCurlHandle();
  } else {
    job.curl = std::move(m_Idle.back());
    m_Idle.pop_back();
  }
  job.resumeOffset = static_cast<size_t>(
      job.attempt.ResumeOffset(job.usedFtp, static_cast<int64_t>(job.Received())));
  if (job.resumeOffset == 0) job.DropReceived();
  job.state = Job::State::kInFlight;
  ++m_InFlight;
  m_PeakInFlight = std::max(m_PeakInFlight, m_InFlight);
  CURL* curl = job.curl.get();
  if (curl == nullptr || !m_Multi) {
    Finish(job, CURLE_FAILED_INIT);
    return;
  }
  curl_easy_reset(curl);
  m_Client.ConfigureHandle(curl, job.usedFtp, job.errorText.get());
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteTrampoline);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
  curl_easy_setopt(curl, CURLOPT_PRIVATE, &job);
  curl_easy_setopt(curl, CURLOPT_URL, job.request.c_str());
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(job.resumeOffset));
  if (curl_multi_add_handle(m_Multi.get(), curl) != CURLM_OK) Finish(job, CURLE_FAILED_INIT);
}

void TransferPool::Perform() {
  m_LastPerform = Clock::now();
  if (!m_Multi) return;
  int running = 0;
  curl_multi_perform(m_Multi.get(), &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(m_Multi.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    void* job = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
    // Read before Finish: taking the handle off the multi handle ends the message.
    const CURLcode code = message->data.result;
    Finish(*static_cast<Job*>(job), code);
  }
}

void TransferPool::Wait(std::chrono::milliseconds most) {
  auto timeout = most;
  const Clock::time_point now = Clock::now();
  for (size_t i = m_Next; m_Waiting > 0 && i < m_NextStart; ++i) {
    const Job& job = *m_Jobs[i];
    if (job.state != Job::State::kWaiting) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job.wake - now);
    timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
  }
  if (m_Paused > 0) {
    timeout = std::min(timeout, std::max(m_Rate.UntilAllowed(), std::chrono::milliseconds(1)));
  }
  if (m_Multi) {
    curl_multi_poll(m_Multi.get(), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
  }
  ResumePaused();
}

void TransferPool::ResumePaused() {
  for (size_t i = m_Next; i < m_NextStart && m_Paused > 0 && m_Rate.Allows(); ++i) {
    Job& job = *m_Jobs[i];
    if (!job.paused) continue;
    job.paused = false;
    --m_Paused;
    // May hand over the held piece at once, and pause again.
    curl_easy_pause(job.curl.get(), CURLPAUSE_CONT);
  }
}

void TransferPool::Detach(Job& job) {
  if (job.paused) {
    job.paused = false;
    --m_Paused;
  }
  if (job.state == Job::State::kInFlight) --m_InFlight;
  if (job.curl && m_Multi) curl_multi_remove_handle(m_Multi.get(), job.curl.get());
}

void TransferPool::Finish(Job& job, CURLcode code) {
  long httpStatus = 0;
  if (job.curl) curl_easy_getinfo(job.curl.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
  Detach(job);
  AttemptOutcome outcome;
  outcome.code = code;
  outcome.httpStatus = httpStatus;
  outcome.usedFtp = job.usedFtp;
  outcome.resumeOffset = static_cast<int64_t>(job.resumeOffset);
  outcome.received = static_cast<int64_t>(job.Received() - job.resumeOffset);
  outcome.tooLarge = job.tooLarge;
  outcome.localError = job.localError;
  char head[2] = {};
  if (code == CURLE_OK) outcome.head = job.Head(head);
  outcome.request = job.request;
  outcome.local = job.name;
  outcome.errorText = job.errorText.get();
  const int32_t retries = job.attempt.Retries();
  static constexpr RetrySchedule kOptional{std::chrono::milliseconds(0), 0};
  const AttemptVerdict verdict =
      job.attempt.Judge(outcome, job.optional ? kOptional : m_Client.Schedule());
  if (!job.optional || verdict.step == AttemptVerdict::Step::kDone) {
    m_Client.LogOutcome(job.name, job.address, job.usedFtp, verdict, retries);
  }
  if (verdict.step == AttemptVerdict::Step::kDone) {
    m_Idle.push_back(std::move(job.curl));
    job.state = Job::State::kArrived;
    // A package held for its turn counts what it is, not the file's size it was started with
    // (a compressed package is a fraction of it; the rest of its buffer was never touched).
    if (job.held > job.bytes.size()) {
      m_Held -= job.held - job.bytes.size();
      job.held = job.bytes.size();
    }
    m_Client.NoteFetched(job.size);
    return;
  }
  job.curl.reset();
  if (verdict.dropHeld) job.DropReceived();
  if (verdict.step == AttemptVerdict::Step::kStopped || m_Stop.load()) {
    job.state = Job::State::kFailed;
    return;
  }
  if (verdict.step == AttemptVerdict::Step::kGiveUp) {
    job.state = Job::State::kFailed;
    if (!job.optional) m_Client.GiveUp();
    return;
  }
  m_Client.AnnounceRetryWait(job.name, job.usedFtp, job.attempt.Retries(), verdict.wait);
  report::WriteSessionReport(job.usedFtp ? u"Ftp retry(%d)!!\n" : u"Http retry(%d)!!\n",
                             job.attempt.Retries());
  job.attempt.CountRetry();
  job.state = Job::State::kWaiting;
  ++m_Waiting;
  job.wake = Clock::now() + verdict.wait;
}

void TransferPool::AbortAll() {
  for (size_t i = m_Next; i < m_NextStart; ++i) {
    Job& job = *m_Jobs[i];
    if (job.state == Job::State::kInFlight) {
      Detach(job);
      job.curl.reset();
    }
    if (job.state == Job::State::kWaiting) --m_Waiting;
    if (job.state != Job::State::kArrived) job.state = Job::State::kFailed;
  }
}

size_t TransferPool::WriteTrampoline(char* data, size_t size, size_t count, void* job) {
  Job& j = *static_cast<Job*>(job);
  return j.pool->OnWrite(j, data, size * count);
}

int TransferPool::ProgressTrampoline(void* job, curl_off_t total, curl_off_t now, curl_off_t,
                                     curl_off_t) {
  const Job& j = *static_cast<const Job*>(job);
  return j.pool->OnProgress(j, total, now);
}

size_t TransferPool::OnWrite(Job& job, const char* data, size_t bytes) {
  if (!m_Rate.Allows()) {
    if (!job.paused) {
      job.paused = true;
      ++m_Paused;
    }
    return CURL_WRITEFUNC_PAUSE;
  }
  // Anything short of all bytes makes libcurl end the attempt with a write error.
  if (job.Received() + bytes > PackageCap(job.size)) {
    job.tooLarge = true;
    return 0;
  }
  if (job.spill != nullptr) {
    if (!job.spill->WriteAllAt(data, bytes, job.spillOffset + job.spilled)) {
      job.localError = errno != 0 ? errno : EIO;
      return 0;
    }
    job.spilled += bytes;
    m_Rate.Take(bytes);
    return bytes;
  }
  const size_t grown = job.bytes.size() + bytes;
  if (grown > job.bytes.capacity()) {
    try {
      // The length the server announced, else the listed size, so a package arrives without
      // being moved; a compressed package is a fraction of its file's size, and a buffer
      // reserved at the file's size would hold the rest untouched until its turn.
      const size_t wanted =
          std::max(job.bytes.capacity() * 2,
                   job.bytes.empty() ? AnnouncedLength(job) : size_t{job.size} + kPackageHead);
      job.bytes.reserve(std::max(grown, std::min(wanted, PackageCap(job.size))));
    } catch (const std::bad_alloc&) {
      job.localError = ENOMEM;
      return 0;
    }
  }
  job.bytes.insert(job.bytes.end(), data, data + bytes);
  m_Rate.Take(bytes);
  // Counted at what the buffer holds from its first bytes on: an announced length under the
  // listed size leaves room for the next transfers.
  m_Held -= job.held;
  job.held = job.bytes.capacity();
  Hold(job.held);
  return bytes;
}

size_t TransferPool::AnnouncedLength(const Job& job) const {
  curl_off_t length = -1;
  // Asked at a package's first bytes only, when the response carries the whole package.
  if (curl_easy_getinfo(job.curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0) {
    return size_t{job.size} + kPackageHead;
  }
  return std::min(static_cast<size_t>(length), PackageCap(job.size));
}

int TransferPool::OnProgress(const Job& job, int64_t total, int64_t now) {
  if (m_Stop.load()) return 1;  // ends the transfer at once
  if (job.index == m_Next) TransferAttempt::ShowFileBar(m_Host, total, now);
  return 0;
}

}  // namespace patch

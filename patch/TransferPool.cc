#include "patch/TransferPool.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/WideFormat.h"
#include "pack/PackageFormat.h"
#include "patch/KeptPackages.h"
#include "patch/PackageFileStore.h"
#include "patch/ResponseValidator.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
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

// Packages that arrived ahead of a package in flight for this long go to the disk, so that a
// kill while a slow or large package holds up the list does not lose them.
constexpr std::chrono::seconds kKeepAheadAfter{1};
// Packages of files larger than this always arrive into a file of their own, kept across a stop
// or a kill; the next start goes on from the last whole piece of this size.
constexpr size_t kResumePiece = size_t{4} << 20;
// The most of a validator file read.
constexpr size_t kMaxValidator = ResponseValidator::kMaxLength;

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
  // With packageDigests: the SHA-256 of bytes[0, hashed) while the package arrives into memory;
  // it counts only when `hashed` is all of them.
  std::unique_ptr<Sha256> sha;
  size_t hashed = 0;
  // Where the bytes go instead when the memory budget was spent at the start (see StartMore),
  // or where they were kept: "<keptPath>.part" while they arrive, "<keptPath>.pkg" once whole.
  std::string keptPath;  // without extension
  platform::File spill;  // the ".part" file while receiving into it
  bool spilling = false;
  bool onDisk = false;     // whole in "<keptPath>.pkg"
  bool resumable = false;  // its ".part" stays for the next start when the transfer ends early
  // ETag or Last-Modified of the response its bytes come from ("<keptPath>.tag"), and of the
  // response being received.
  std::string validator;
  ResponseValidator response;
  bool validatorKept = false;  // this attempt's validator is in the ".tag" file
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers{nullptr, curl_slist_free_all};
  size_t spilled = 0;  // bytes in the file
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
  Clock::time_point started;  // of the attempt in flight
  CurlHandle curl;
  // libcurl's words on a failed attempt; made at the first start (a list of 20,000 files
  // holds that many jobs).
  std::unique_ptr<char[]> errorText;

  size_t Received() const { return spilling || onDisk ? spilled : bytes.size(); }
  void DropReceived() {
    bytes.clear();
    sha.reset();
    if (spilling) spill.Truncate(0);
    spilled = 0;
  }
  // The first bytes received, for the verdict on a markup page instead of a package;
  // `buffer` holds them when they are in the spill file.
  std::string_view Head(char (&buffer)[2]) {
    if (!spilling) {
      return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const int64_t read = spill.ReadAt(buffer, std::min(sizeof buffer, spilled), 0);
    return std::string_view(buffer, read > 0 ? static_cast<size_t>(read) : 0);
  }
  // Moves the bytes received into `*out`; false when a kept package cannot be read back. The
  // kept file goes: from here on the caller stores the package.
  bool HandOver(std::vector<uint8_t>* out, std::optional<Sha256Digest>* digest) {
    if (!onDisk) {
      if (sha && hashed == bytes.size()) *digest = sha->Finish();
      sha.reset();
      out->swap(bytes);
      return true;
    }
    const std::string path = keptPath + kKeptPackageSuffix;
    platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
    const int64_t length = file.Size();
    bool whole = length >= 0 && static_cast<uint64_t>(length) <= PackageCap(size);
    if (whole) {
      out->resize(static_cast<size_t>(length));
      whole = file.ReadAt(out->data(), out->size(), 0) == length;
    }
    file = platform::File();
    platform::RemoveFile(path);
    onDisk = false;
    spilled = 0;
    if (!whole) out->clear();
    return whole;
  }
  // Leaves a package that is whole in its file there and names the file, now the caller's.
  bool LeaveInFile(std::string* path) {
    *path = keptPath + kKeptPackageSuffix;
    onDisk = false;
    spilled = 0;
    return true;
  }
  // Ends a file still receiving and deletes it, unless it is kept for the next start to resume
  // (a resumable package with a validator).
  void DiscardSpill() {
    if (!spilling) return;
    spill = platform::File();
    spilling = false;
    if (resumable && validatorKept && spilled > 0) return;
    platform::RemoveFile(keptPath + kKeptPartSuffix);
    platform::RemoveFile(keptPath + kKeptValidatorSuffix);
    spilled = 0;
  }
};

TransferPool::TransferPool(CDownloadClient& client, PatchHost& host, const std::atomic<bool>& stop,
                           TransferPoolLimits limits)
    : m_Client(client),
      m_Host(host),
      m_Stop(stop),
      m_Limits(limits),
      m_Rate(limits.maxRecvSpeed),
      m_Update(host),
      m_Concurrency(std::clamp(limits.maxTransfers, 1, app::kMaxConnections), Clock::now()) {
  m_Limits.maxTransfers = std::clamp(m_Limits.maxTransfers, 1, app::kMaxTransfers);
  const long connections = std::min(m_Limits.maxTransfers, app::kMaxConnections);
  // NewCurlHandle runs libcurl's global set-up first.
  m_Idle.push_back(NewCurlHandle());
  m_Multi.reset(curl_multi_init());
  if (m_Multi) {
    CURLM* multi = m_Multi.get();
    // Connections stay open for the next transfers to the same server.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, connections * 2);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connections);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, long{CURLPIPE_MULTIPLEX});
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
  m_Update.Add(size);
}

void TransferPool::AddKept(std::u16string_view name, std::u16string_view remote, uint32_t size,
                           const std::string& keptPath) {
  Add(name, remote, size);
  Job& job = *m_Jobs.back();
  job.keptPath = keptPath;
  job.onDisk = true;
  job.state = Job::State::kArrived;
  // Nothing of it is fetched: it is not part of the update's figures.
  m_Update.Skip(job.index);
}

bool TransferPool::Next(std::vector<uint8_t>* package, std::optional<Sha256Digest>* digest,
                        std::string* keptFile) {
  package->clear();
  if (keptFile != nullptr) keptFile->clear();
  std::optional<Sha256Digest> taken;
  if (digest == nullptr) digest = &taken;
  digest->reset();
  if (m_Next >= m_Jobs.size()) return false;
  if (m_Next == 0) {
    m_Update.Announce();
    ShowHead();
  }
  Job& head = *m_Jobs[m_Next];
  for (;;) {
    if (m_Stop.load()) {
      AbortAll();
      return false;
    }
    if (head.state == Job::State::kArrived || head.state == Job::State::kFailed) break;
    StartMore();
    Perform();
    if (head.state == Job::State::kArrived || head.state == Job::State::kFailed) break;
    // Transfers that just ended leave room: the next ones begin now, not after a wait that
    // only slow transfers (a throttled server) may end.
    if (StartMore() > 0) continue;
    if (head.state == Job::State::kInFlight && Clock::now() - head.started >= kKeepAheadAfter) {
      KeepArrived();
    }
    Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kStopPollInterval));
  }
  bool arrived = head.state == Job::State::kArrived;
  if (arrived) {
    const auto length = static_cast<int64_t>(head.Received());
    TransferAttempt::ShowFileBar(m_Host, length, length);
    arrived = keptFile != nullptr && head.onDisk && head.size > PackageFileStore::kStreamedAbove
                  ? head.LeaveInFile(keptFile)
                  : head.HandOver(package, digest);
  }
  head.DiscardSpill();
  m_Held -= head.held;
  // Handed out: nothing refers to the job any more (its handle went back to the idle ones or
  // was closed); freeing it frees its buffers and the one the caller handed back.
  m_Jobs[m_Next].reset();
  ++m_Next;
  m_Update.PublishNow();
  // A kept package is handed out without having been started.
  m_NextStart = std::max(m_NextStart, m_Next);
  // Before any transfer's next turn, whose progress the bar shows for the new head.
  if (m_Next < m_Jobs.size()) ShowHead();
  if (!m_Stop.load()) {
    // The room this package leaves goes to the next transfers while the caller applies it;
    // when packages are handed out one after another without a wait (they had all arrived),
    // the transfers in flight still get their turn every kPerformInterval.
    StartMore();
    if (Clock::now() - m_LastPerform >= kPerformInterval) Perform();
  }
  return arrived;
}

void TransferPool::ShowHead() {
  // The status line and the file bar name the same file, the next in order, whichever
  // transfers are in flight beside it; a new file on the bar starts empty.
  const Job& head = *m_Jobs[m_Next];
  m_Client.AnnounceFile(head.name, head.size);
  TransferAttempt::ShowFileBar(m_Host, -1, 0);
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
  const int limit = m_Concurrency.Limit();
  bool waiting = false;  // a transfer that could start but for the limit
  for (size_t i = m_Next; m_Waiting > 0 && i < m_NextStart; ++i) {
    Job& job = *m_Jobs[i];
    if (job.state != Job::State::kWaiting || job.wake > now) continue;
    if (i != m_Next && m_InFlight >= limit) {
      waiting = true;
      break;
    }
    Start(job);
  }
  while (m_NextStart < m_Jobs.size() && m_NextStart - m_Next < kMaxAhead) {
    Job& job = *m_Jobs[m_NextStart];
    // Kept by an earlier session and proved: nothing to fetch.
    if (job.state == Job::State::kArrived) {
      ++m_NextStart;
      continue;
    }
    const size_t need = std::max(size_t{job.size} + kPackageHead, job.held);
    const bool head = m_NextStart == m_Next;
    if (!head && m_InFlight >= limit) {
      waiting = true;
      break;
    }
    // Past the memory budget a package goes into the spill file rather than wait while the
    // head of the list is still coming: a slow package there must not hold up the ones behind
    // it. Once the head is there the caller is what is slow, and the next ones wait for room.
    const bool resumable = size_t{job.size} > kResumePiece && OpenResumable(job);
    const bool inMemory = !resumable && (head || m_Held + need <= m_Limits.memoryBudget);
    if (!inMemory && !resumable && (HeadArrived() || !OpenSpill(job))) break;
    ++m_NextStart;
    if (inMemory) {
      Hold(need - job.held);
      job.held = need;
    }
    Start(job);
  }
  m_Concurrency.Sample(now, waiting);
  return m_InFlight > before ? m_InFlight - before : 0;
}

bool TransferPool::HeadArrived() const {
  return m_Next < m_Jobs.size() && m_Jobs[m_Next]->state == Job::State::kArrived;
}

bool TransferPool::OpenSpill(Job& job) {
  if (m_Limits.spillFolder.empty() || m_SpillUnavailable) return false;
  job.keptPath = KeptPath(job);
  // Read back too: a page instead of a package is told by its first bytes.
  job.spill =
      platform::File::Open(job.keptPath + kKeptPartSuffix, platform::File::Mode::kReadWrite);
  // A folder that takes no file takes none for the next packages either.
  m_SpillUnavailable = !job.spill.IsOpen() || !job.spill.Truncate(0);
  if (m_SpillUnavailable) return false;
  job.spilling = true;
  job.spilled = 0;
  ++m_Spilled;
  return true;
}

bool TransferPool::OpenResumable(Job& job) {
  if (m_Limits.spillFolder.empty() || m_SpillUnavailable) return false;
  if (job.spilling) return true;  // a retry: the file is open
  job.keptPath = KeptPath(job);
  job.resumable = true;
  const std::string part = job.keptPath + kKeptPartSuffix;
  std::string validator;
  const bool earlier =
      platform::ReadFileBytes(job.keptPath + kKeptValidatorSuffix, &validator, kMaxValidator) &&
      ResponseValidator::Sendable(validator) &&
      platform::GetPathKind(part) == platform::PathKind::kFile;
  job.spill = platform::File::Open(part, platform::File::Mode::kReadWrite);
  const int64_t length = job.spill.Size();
  // Only whole pieces count: the end of the file may not have reached the disk before a cut.
  const uint64_t kept =
      earlier && length > 0 && static_cast<uint64_t>(length) <= PackageCap(job.size)
          ? static_cast<uint64_t>(length) / kResumePiece * kResumePiece
          : 0;
  if (!job.spill.IsOpen() || !job.spill.Truncate(kept)) {
    job.spill = platform::File();
    job.resumable = false;
    return false;
  }
  job.spilling = true;
  job.spilled = static_cast<size_t>(kept);
  job.validator = kept > 0 ? validator : std::string();
  job.validatorKept = kept > 0;
  if (kept > 0) job.attempt.HoldEarlierBytes();
  ++m_Spilled;
  return true;
}

std::string TransferPool::KeptPath(const Job& job) const {
  return m_Limits.spillFolder + "\\" + KeptPackageName(job.remote);
}

bool TransferPool::CommitSpill(Job& job) {
  const bool closed = job.spill.Close();
  job.spill = platform::File();
  job.spilling = false;
  if (closed && platform::RenameFile(job.keptPath + kKeptPartSuffix,
                                     job.keptPath + kKeptPackageSuffix) == 0) {
    job.onDisk = true;
    if (job.resumable) platform::RemoveFile(job.keptPath + kKeptValidatorSuffix);
    return true;
  }
  platform::RemoveFile(job.keptPath + kKeptPartSuffix);
  if (job.resumable) platform::RemoveFile(job.keptPath + kKeptValidatorSuffix);
  job.spilled = 0;
  return false;
}

int TransferPool::KeepArrived() {
  if (m_Limits.spillFolder.empty()) return 0;
  int kept = 0;
  for (size_t i = m_Next; i < m_NextStart; ++i) {
    Job& job = *m_Jobs[i];
    // A delta is of no use to a later session, which fetches what its own compare chooses.
    if (job.state != Job::State::kArrived || job.onDisk || job.optional) continue;
    job.keptPath = KeptPath(job);
    const std::string part = job.keptPath + kKeptPartSuffix;
    platform::File out = platform::File::Open(part, platform::File::Mode::kWrite);
    if (!out.IsOpen() || !out.WriteAll(job.bytes.data(), job.bytes.size()) || !out.Close() ||
        platform::RenameFile(part, job.keptPath + kKeptPackageSuffix) != 0) {
      platform::RemoveFile(part);
      continue;
    }
    job.onDisk = true;
    job.spilled = job.bytes.size();
    std::vector<uint8_t>().swap(job.bytes);
    job.sha.reset();
    m_Held -= job.held;
    job.held = 0;
    ++kept;
  }
  return kept;
}

int TransferPool::KeptCount() const {
  int kept = 0;
  for (size_t i = m_Next; i < m_Jobs.size(); ++i) {
    const Job& job = *m_Jobs[i];
    if (job.state == Job::State::kArrived && job.onDisk && !job.optional) ++kept;
  }
  return kept;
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
  if (!m_Client.PrepareAttempt(job.remote, &job.address, &job.request)) {
    // No retry can make the address shorter.
    job.state = Job::State::kFailed;
    job.DiscardSpill();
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
  if (job.resumeOffset == 0) {
    job.DropReceived();
    m_Update.SetReceived(job.index, 0);
  }
  job.state = Job::State::kInFlight;
  job.started = Clock::now();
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
  if (job.resumable) {
    job.response = ResponseValidator();
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderTrampoline);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &job);
    // The range continues those bytes only while the server still has them; otherwise it
    // answers with the whole package and the attempt starts over.
    job.headers.reset();
    if (job.resumeOffset > 0 && !job.usedFtp && !job.validator.empty()) {
      job.headers.reset(curl_slist_append(nullptr, ("If-Range: " + job.validator).c_str()));
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, job.headers.get());
    }
  }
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
  m_Update.Publish();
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
  long httpVersion = 0;
  if (job.curl) {
    curl_easy_getinfo(job.curl.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
    curl_easy_getinfo(job.curl.get(), CURLINFO_HTTP_VERSION, &httpVersion);
  }
  // Streams of one connection cost no connection each: the cap is the player's alone.
  if (httpVersion >= CURL_HTTP_VERSION_2_0 && !m_Multiplexed) {
    m_Multiplexed = true;
    m_Concurrency.RaiseCap(m_Limits.maxTransfers);
  }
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
  // The server asks for fewer requests at once, or takes no more connections.
  if (httpStatus == 429 || httpStatus == 503 || code == CURLE_COULDNT_CONNECT) {
    m_Concurrency.PushedBack(Clock::now());
  }
  if (!job.optional || verdict.step == AttemptVerdict::Step::kDone) {
    m_Client.LogOutcome(job.name, job.address, job.usedFtp, verdict, retries);
  }
  if (verdict.step == AttemptVerdict::Step::kDone) {
    m_Idle.push_back(std::move(job.curl));
    // A package that cannot be kept whole is not there (the file layer names the cause).
    if (job.spilling && !CommitSpill(job)) {
      job.state = Job::State::kFailed;
      return;
    }
    job.state = Job::State::kArrived;
    // A package held for its turn counts what it is, not the file's size it was started with
    // (a compressed package is a fraction of it; the rest of its buffer was never touched).
    if (job.held > job.bytes.size()) {
      m_Held -= job.held - job.bytes.size();
      job.held = job.bytes.size();
    }
    m_Client.NoteFetched(job.size, job.Received(), job.optional);
    m_Update.Arrived(job.index, job.Received());
    m_Concurrency.Delivered(job.Received());
    return;
  }
  job.curl.reset();
  if (verdict.dropHeld) {
    job.DropReceived();
    m_Update.SetReceived(job.index, 0);
  }
  if (verdict.step == AttemptVerdict::Step::kStopped || m_Stop.load()) {
    job.state = Job::State::kFailed;
    job.DiscardSpill();
    return;
  }
  if (verdict.step == AttemptVerdict::Step::kGiveUp) {
    job.state = Job::State::kFailed;
    job.DiscardSpill();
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
    if (job.state != Job::State::kArrived) {
      job.state = Job::State::kFailed;
      job.DiscardSpill();
    }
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

size_t TransferPool::HeaderTrampoline(char* data, size_t size, size_t count, void* job) {
  static_cast<Job*>(job)->response.TakeLine(std::string_view(data, size * count));
  return size * count;
}

// Keeps the validator of the response a resumable package's bytes now come from beside them, so
// a later resume asks for the rest of the same bytes. A response without one keeps nothing
// resumable.
void TransferPool::KeepValidator(Job& job) {
  if (job.response.Value() == job.validator && job.validatorKept) return;
  job.validator = job.response.Value();
  job.validatorKept = false;
  const std::string path = job.keptPath + kKeptValidatorSuffix;
  if (job.validator.empty()) {
    platform::RemoveFile(path);
    return;
  }
  platform::File out = platform::File::Open(path, platform::File::Mode::kWrite);
  job.validatorKept =
      out.IsOpen() && out.WriteAll(job.validator.data(), job.validator.size()) && out.Close();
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
  if (job.spilling) {
    if (job.resumable && job.spilled == job.resumeOffset) KeepValidator(job);
    if (!job.spill.WriteAllAt(data, bytes, job.spilled)) {
      job.localError = errno != 0 ? errno : EIO;
      return 0;
    }
    job.spilled += bytes;
    m_Rate.Take(bytes);
    m_Update.SetReceived(job.index, job.spilled);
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
  if (job.bytes.empty()) {
    job.sha = m_Limits.packageDigests ? std::make_unique<Sha256>() : nullptr;
    job.hashed = 0;
  }
  job.bytes.insert(job.bytes.end(), data, data + bytes);
  if (job.sha) {
    job.sha->Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), bytes));
    job.hashed += bytes;
  }
  m_Rate.Take(bytes);
  m_Update.SetReceived(job.index, job.bytes.size());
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
  // The response's length, counted from where the attempt resumed.
  if (total > 0) m_Update.SetLength(job.index, job.resumeOffset + static_cast<uint64_t>(total));
  if (job.index == m_Next) TransferAttempt::ShowFileBar(m_Host, total, now);
  return 0;
}

}  // namespace patch

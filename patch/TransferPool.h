// TransferPool: fetches the packages of a session's game files, several at once on libcurl's
// multi interface, into memory, and hands them out in list order.
//
// Add() every package in list order, then call Next() once per package: it drives the
// transfers until the next package in order has arrived (true, its bytes moved into
// `*package`) or has failed for good (false). Transfers start in list order, as many at once
// as patch/TransferConcurrency.h's limit allows (it adapts to the link and to a server's
// push-backs, up to `maxTransfers`), and finish in any order. Over HTTPS the server's HTTP/2
// carries them as streams of one connection (a new transfer waits for the connection being
// made rather than open its own, and once a response came over HTTP/2 up to `maxTransfers`
// streams go at once); over HTTP/1.1 each takes a connection of its own, at most
// app::kMaxConnections. A package that arrived early waits in memory. The bytes held (the
// buffers in flight, each counted at its listed size until the response announces its length,
// plus the packages waiting for their turn, at their length) stay within `memoryBudget`: a
// transfer that would exceed it receives into a file of its own in `spillFolder` instead
// (patch/KeptPackages.h: "<name>.part", "<name>.pkg" once whole; read back and deleted when its
// turn comes), or, without one, does not start yet. Packages that arrived ahead of one in
// flight for more than a second go into that folder too (KeepArrived), so a kill loses little
// more than the transfers in flight; KeepArrived() at a stop keeps the rest. AddKept() queues a
// package a session kept there before: it is not fetched. A package of a file larger than
// 4 MiB always arrives into its file there, never into memory, and that file stays when its
// transfer ends early (a stop, a failure for good, the pool's end, a kill) with the response's
// validator beside it; the next pool that fetches it goes on from its last whole 4 MiB piece
// with a range request tied to that validator (If-Range), or starts over when the server's
// copy changed. The next package in order always goes into memory, so a large file cannot
// stall the list. A package may not grow beyond twice its listed size plus 1 MiB (bad data).
// The transfers share one receive budget (`maxRecvSpeed` bytes per second, 0: no limit;
// patch/RateBudget.h): a transfer whose piece finds the budget spent is paused until it
// refills, so the sum over all transfers keeps to it whatever the number in flight.
//
// Per file the rules are those of every download: the verdict on each attempt, its retry wait
// and where a retry resumes are patch/TransferAttempt.h's (one TransferAttempt per file, on
// CDownloadClient's RetrySchedule), and CDownloadClient's attempt pieces do the rest: status
// line at the first attempt, the report's success and failure lines, the cause kept and
// printed, the transport chosen by "Connect_Mode" and the file's own retry count, the retry
// wait's lines (the wait itself does not hold up the other transfers). HTTP >= 400 and "<!"
// pages are failed attempts, a retry resumes from the bytes already received (FTP always, HTTP
// after an attempt received bytes, starting over when the server ignores or refuses the range
// or the bytes were a page), and with a retry limit a file that uses it up ends the session
// through CDownloadClient::GiveUp. The
// status line and the file bar follow the next package in order: its name, its bytes while it
// is in flight, full once it has arrived. The update bar (patch/UpdateProgress.h) counts the
// bytes of all packages, planned from their listed sizes at the first Next(). A set stop flag takes
// every transfer off the multi handle at once (within kStopPollInterval) and Next() returns false
// from then on.
//
// Ownership: the client, the host and the stop flag are the engine's and outlive the pool; the
// pool owns its handles and buffers. Thread-safety: one thread (the session's worker) uses the
// pool; libcurl's callbacks run inside Next() and Service(). Only Wake() may be called from any
// thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LauncherMod.h"
#include "patch/CDownloadClient.h"
#include "patch/CurlHandle.h"
#include "patch/PatchHost.h"
#include "patch/RateBudget.h"
#include "patch/Sha256.h"
#include "patch/TransferConcurrency.h"
#include "patch/UpdateProgress.h"
#include "platform/File.h"

namespace patch {

struct TransferPoolLimits {
  // With the start's tables on huge pages (platform/BigAllocation.h) a fresh install of 20,000
  // files peaks at about 60 MiB with this budget.
  static constexpr size_t kDefaultMemoryBudget = size_t{6} << 20;

  int maxTransfers = app::kDefaultTransfers;  // the most at once, held to 1..app::kMaxTransfers
  int64_t maxRecvSpeed = 0;                   // bytes per second, 0: no limit
  size_t memoryBudget = kDefaultMemoryBudget;
  // Game path of a folder for packages past the memory budget and packages kept for the next
  // start (empty: they wait instead, and nothing is kept).
  std::string spillFolder;
  // Take the SHA-256 of each package received into memory as its bytes arrive (a session held
  // to a release record), while they are in cache; Next() hands it out beside the package.
  bool packageDigests = false;
};

class TransferPool {
 public:
  TransferPool(CDownloadClient& client, PatchHost& host, const std::atomic<bool>& stop,
               TransferPoolLimits limits);
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // Queues the package `remote` (relative to the server's data folder) of the list entry
  // `name` whose file has `size` bytes. An `optional` transfer (a delta the session can do
  // without) has one attempt: its failure is Next()'s false, never the session's end, and is
  // neither logged nor printed as a cause; it is never kept for the next start.
  void Add(std::u16string_view name, std::u16string_view remote, uint32_t size,
           bool optional = false);
  // Queues a package that is whole in the file `keptPath` + ".pkg" (proved by the caller).
  void AddKept(std::u16string_view name, std::u16string_view remote, uint32_t size,
               const std::string& keptPath);
  // See above; false when there is no further package. With packageDigests, `digest` (may be
  // null) gets the SHA-256 of exactly the bytes handed out when they were taken as they
  // arrived; it stays empty for a package that went through a file or was kept before (the
  // caller hashes those). With `keptFile`, a package of a file larger than
  // PackageFileStore::kStreamedAbove that is whole in its file stays there: `*keptFile` names it
  // (game path), `*package` stays empty, and the file is the caller's to delete once used.
  bool Next(std::vector<uint8_t>* package, std::optional<Sha256Digest>* digest = nullptr,
            std::string* keptFile = nullptr);
  // Drives the transfers for up to `wait` (less when a transfer needs attention or Wake() is
  // called): for a caller waiting on other work while the packages keep arriving.
  void Service(std::chrono::milliseconds wait);
  // Ends the current or next wait of Next() or Service() early.
  void Wake();

  // Writes every package that arrived and waits for its turn in memory into the spill folder
  // (nothing without one); the number written. For a stop: the next start uses them.
  int KeepArrived();
  // Packages that arrived (or were kept before) and wait for their turn in the spill folder.
  int KeptCount() const;

  // The most transfers that were in flight at once (for tests and measurements).
  int PeakInFlight() const { return m_PeakInFlight; }
  // The most bytes held at once.
  size_t PeakHeld() const { return m_PeakHeld; }
  // Packages that went into a file because the memory budget was spent.
  int Spilled() const { return m_Spilled; }
  // Push-backs of the server (429, 503, a refused connection) that lowered the limit.
  int Backoffs() const { return m_Concurrency.Backoffs(); }

 private:
  struct Job;
  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };

  static size_t WriteTrampoline(char* data, size_t size, size_t count, void* job);
  // Takes the validator (ETag, Last-Modified) of a resumable package's response.
  static size_t HeaderTrampoline(char* data, size_t size, size_t count, void* job);
  void KeepValidator(Job& job);
  static int ProgressTrampoline(void* job, curl_off_t total, curl_off_t now, curl_off_t,
                                curl_off_t);
  size_t OnWrite(Job& job, const char* data, size_t bytes);
  int OnProgress(const Job& job, int64_t total, int64_t now);
  // The length the response announced for a package's first bytes, at most what it may grow
  // to; the listed size plus the package's head when none was announced.
  size_t AnnouncedLength(const Job& job) const;

  // Starts what room and order allow; the number of transfers now in flight that were not.
  int StartMore();
  void Start(Job& job);
  void Finish(Job& job, CURLcode code);
  void Fail(Job& job);
  void Perform();
  void Wait(std::chrono::milliseconds most);
  void ResumePaused();
  void AbortAll();
  void Detach(Job& job);
  bool HeadArrived() const;
  // Names the next package in order on the status line and empties the file bar for it.
  void ShowHead();
  // Gives `job` a file of its own in the spill folder; false when there is none.
  bool OpenSpill(Job& job);
  // Gives a package of a large file its file in the spill folder, going on from the bytes an
  // earlier session kept there (whole pieces, with their validator); false when there is none.
  bool OpenResumable(Job& job);
  // The spill folder's file for `job`, without extension.
  std::string KeptPath(const Job& job) const;
  // Makes a job's file whole ".pkg"; false (the file deleted) when it cannot.
  bool CommitSpill(Job& job);
  void Hold(size_t bytes);

  CDownloadClient& m_Client;
  PatchHost& m_Host;
  const std::atomic<bool>& m_Stop;
  TransferPoolLimits m_Limits;
  RateBudget m_Rate;
  UpdateProgress m_Update;
  TransferConcurrency m_Concurrency;
  std::unique_ptr<CURLM, MultiCleanup> m_Multi;
  std::vector<std::unique_ptr<Job>> m_Jobs;
  std::vector<CurlHandle> m_Idle;  // handles of finished transfers, kept for reuse
  size_t m_Next = 0;               // the package Next() hands out next
  size_t m_NextStart = 0;          // the first package not yet started
  int m_InFlight = 0;
  int m_Paused = 0;
  int m_Waiting = 0;  // jobs in their retry wait
  size_t m_Held = 0;
  int m_PeakInFlight = 0;
  size_t m_PeakHeld = 0;
  int m_Spilled = 0;
  bool m_Multiplexed = false;  // a response came over HTTP/2
  bool m_SpillUnavailable = false;
  std::chrono::steady_clock::time_point m_LastPerform;
};

}  // namespace patch

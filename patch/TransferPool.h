// TransferPool: fetches the packages of a session's game files, several at once on libcurl's
// multi interface, into memory, and hands them out in list order.
//
// Add() every package in list order, then call Next() once per package: it drives the
// transfers until the next package in order has arrived (true, its bytes moved into
// `*package`) or has failed for good (false). Transfers start in list order, up to
// `maxTransfers` at once, and finish in any order; a package that arrived early waits in
// memory. The bytes held (the buffers in flight, each counted at its listed size until the
// response announces its length, plus the packages waiting for their turn, at their length)
// stay within `memoryBudget`: a transfer that would exceed it receives into the pool's nameless
// file in `spillFolder` instead (read back when its turn comes; gone with the process), or,
// without one, does not start yet. The next package in order always goes into memory, so a
// large file cannot stall the list. A package may not grow beyond twice its listed size plus
// 1 MiB (bad data). The transfers share one receive budget (`maxRecvSpeed` bytes per second, 0:
// no limit; patch/RateBudget.h): a transfer whose piece finds the budget spent is paused until
// it refills, so the sum over all transfers keeps to it whatever the number in flight.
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
// file bar follows the next package in order: its bytes while it is in flight, full once it
// has arrived. A set stop flag takes every transfer off the multi handle at once (within
// kStopPollInterval) and Next() returns false from then on.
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
#include <string>
#include <string_view>
#include <vector>

#include "app/LauncherMod.h"
#include "patch/CDownloadClient.h"
#include "patch/CurlHandle.h"
#include "patch/PatchHost.h"
#include "patch/RateBudget.h"
#include "platform/File.h"

namespace patch {

struct TransferPoolLimits {
  // With the start's tables on huge pages (platform/BigAllocation.h) a fresh install of 20,000
  // files peaks at about 60 MiB with this budget.
  static constexpr size_t kDefaultMemoryBudget = size_t{6} << 20;

  int maxTransfers = app::kDefaultTransfers;  // held to 1..app::kMaxTransfers
  int64_t maxRecvSpeed = 0;                   // bytes per second, 0: no limit
  size_t memoryBudget = kDefaultMemoryBudget;
  // Game path of a folder for packages past the memory budget (empty: they wait instead).
  std::string spillFolder;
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
  // neither logged nor printed as a cause.
  void Add(std::u16string_view name, std::u16string_view remote, uint32_t size,
           bool optional = false);
  // See above; false when there is no further package.
  bool Next(std::vector<uint8_t>* package);
  // Drives the transfers for up to `wait` (less when a transfer needs attention or Wake() is
  // called): for a caller waiting on other work while the packages keep arriving.
  void Service(std::chrono::milliseconds wait);
  // Ends the current or next wait of Next() or Service() early.
  void Wake();

  // The most transfers that were in flight at once (for tests and measurements).
  int PeakInFlight() const { return m_PeakInFlight; }
  // The most bytes held at once.
  size_t PeakHeld() const { return m_PeakHeld; }
  // Packages that went into a file because the memory budget was spent.
  int Spilled() const { return m_Spilled; }

 private:
  struct Job;
  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };

  static size_t WriteTrampoline(char* data, size_t size, size_t count, void* job);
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
  // Gives `job` a region of the spill file (made at the first need); false when there is none.
  bool OpenSpill(Job& job);
  void Hold(size_t bytes);

  CDownloadClient& m_Client;
  PatchHost& m_Host;
  const std::atomic<bool>& m_Stop;
  TransferPoolLimits m_Limits;
  RateBudget m_Rate;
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
  platform::File m_SpillFile;
  uint64_t m_SpillEnd = 0;
  bool m_SpillUnavailable = false;
  std::chrono::steady_clock::time_point m_LastPerform;
};

}  // namespace patch

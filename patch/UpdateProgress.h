// UpdateProgress: the bytes of a session's update, for the update bar (kUpdateBar).
//
// The plan is made from the list before the first fetch: each game file to fetch counts at its
// listed size. Once a file's response tells its package's length, that length replaces the
// listed size, so the planned total becomes the bytes the server really sends (a compressed
// package is smaller than its file). The bytes received are those the files' packages hold now
// (a retry that starts over drops them again); an arrived package counts at its length.
//
// Announce posts the plan; Publish posts the planned total when it changed and the bytes and
// arrived files when they changed, at most every kPublishInterval (a transfer's every piece
// would fill the window's queue), so a caller may call it as often as it likes; PublishNow
// without the wait (a file handed out, the last one).
//
// A plain value owned by the transfer pool; one thread (the session's worker). The host outlives
// it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch/PatchHost.h"

namespace patch {

class UpdateProgress {
 public:
  static constexpr std::chrono::milliseconds kPublishInterval{50};

  explicit UpdateProgress(PatchHost& host) : m_Host(host) {}

  // Adds a game file of `listedSize` bytes to the plan; its index is the number added before.
  void Add(uint64_t listedSize);
  // File `index`'s package has `length` bytes in all.
  void SetLength(size_t index, uint64_t length);
  // File `index` holds `bytes` of its package now.
  void SetReceived(size_t index, uint64_t bytes);
  // File `index` has arrived whole with `length` bytes.
  void Arrived(size_t index, uint64_t length);
  // File `index` is not fetched (its package was kept by an earlier session): out of the plan.
  void Skip(size_t index);

  // Posts the plan (before the first fetch).
  void Announce();
  // Posts what changed since the last post, unless that post is younger than kPublishInterval.
  void Publish();
  void PublishNow();

 private:
  struct File {
    uint64_t planned = 0;
    uint64_t received = 0;
    bool arrived = false;
  };

  PatchHost& m_Host;
  std::vector<File> m_Files;
  uint64_t m_Planned = 0;
  uint64_t m_Received = 0;
  uint64_t m_Arrived = 0;
  uint64_t m_Skipped = 0;
  uint64_t m_PostedPlanned = 0;
  uint64_t m_PostedReceived = 0;
  uint64_t m_PostedArrived = 0;
  std::chrono::steady_clock::time_point m_LastPost{};
};

}  // namespace patch

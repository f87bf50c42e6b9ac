// FarLinkUpdate: delta_bench's update over a far network (bench/session/FarLink.h: two network
// namespaces, a delay each way, a rate limit). nginx in the server's namespace serves the
// published tree on 198.18.0.1:8080 and `rsync --daemon` the new game on 198.18.0.1:8873; in
// the player's namespace:
//   the launcher with deltas: a copy of the old-version install that fetches deltas;
//   the launcher with full packages (the tree published with --no-deltas);
//   rsync -az --no-whole-file from the daemon onto a copy of the old game.
// Each row gives the bytes the server sent (nginx's $body_bytes_sent; rsync's "Total bytes
// received") and the wall time, one run each per link (an update changes its install).
//
// Inputs: the folders and programs of FarLinkInputs; the installs at the old version are copied
// (never changed). Run() returns false when a step fails (its log named on standard error);
// when the namespaces cannot be built it prints why, skips and returns true. The namespaces are
// "<tag>s" and "<tag>c" and go at the end of each link (FarLink's destructor). Not
// thread-safe; forks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/session/FarLink.h"

namespace delta_bench {

struct FarLinkInputs {
  std::filesystem::path root;  // the work folder; each link's files below it
  std::filesystem::path logs;
  std::filesystem::path server;     // the published trees, remote folders "delta" and "full"
  std::filesystem::path oldGame;    // rsync's target starts as a copy of it
  std::filesystem::path newGame;    // what rsync's daemon serves
  std::filesystem::path deltaBase;  // installs at the old version of "delta" and "full"
  std::filesystem::path fullBase;
  std::string publisher;
  std::string tag;  // names the namespaces
};

struct FarLinkRow {
  uint64_t bytes = 0;
  double seconds = 0;
};

struct FarLinkResult {
  FarLinkRow deltas, packages, rsync;
};

class FarLinkUpdate {
 public:
  explicit FarLinkUpdate(FarLinkInputs inputs) : m_In(std::move(inputs)) {}

  // The three rows over `shape` into `*result`; `*skipped` when the link could not be built.
  bool Run(const session_bench::LinkShape& shape, FarLinkResult* result, bool* skipped);

 private:
  bool StartServers(const session_bench::FarLink& link, const std::filesystem::path& folder);
  bool UpdateOnce(const session_bench::FarLink& link, const std::filesystem::path& base,
                  const std::string& remote, const std::filesystem::path& install, FarLinkRow* row);
  bool RsyncOnce(const session_bench::FarLink& link, const std::filesystem::path& target,
                 FarLinkRow* row);

  FarLinkInputs m_In;
  std::filesystem::path m_AccessLog;
};

}  // namespace delta_bench

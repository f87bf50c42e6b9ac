// FarLink: a distant network on this machine for the far-link benchmark. Two network
// namespaces, "<tag>s" (the server's) and "<tag>c" (the player's), joined by a tap device in
// each: vde_switch (a hub) holds the server's tap, wirefilter plugs the player's tap into it
// and delays every frame by half the round trip each way, and tc's token bucket holds each
// tap's sending to the link's rate with a queue of about one bandwidth-delay product.
// Addresses: 198.18.0.1 (server) and 198.18.0.2 (player), from the benchmarking range, seen
// inside the namespaces only; nothing leaves them.
//
// Build() needs root and the programs ip, tc, vde_switch and wirefilter; it returns false with
// the reason in Error() (the benchmark then skips the scenario) and leaves nothing behind.
// Logs and the switch's socket go below `folder`, one of the link's own. Server() and Player()
// prefix a command line so that it runs in that namespace (argv[0] an absolute path). Destruction,
// and RemoveLeftovers(tag) for a benchmark that died before it could destruct, end every process in
// both namespaces and delete them. Not thread-safe; one owner; one link per tag at a time.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace session_bench {

struct LinkShape {
  const char* name;  // "40ms-200mbit"
  int roundTripMs;
  int rateMbit;
};

class FarLink {
 public:
  static constexpr const char* kServerAddress = "198.18.0.1";
  static constexpr const char* kPlayerAddress = "198.18.0.2";

  explicit FarLink(std::string tag) : m_Tag(std::move(tag)) {}
  ~FarLink();
  FarLink(const FarLink&) = delete;
  FarLink& operator=(const FarLink&) = delete;

  bool Build(const LinkShape& shape, const std::filesystem::path& folder);
  const std::string& Error() const { return m_Error; }

  std::vector<std::string> Server(const std::vector<std::string>& argv) const;
  std::vector<std::string> Player(const std::vector<std::string>& argv) const;

  static void RemoveLeftovers(const std::string& tag);

 private:
  bool Run(const std::vector<std::string>& argv, const char* what);
  bool SwitchListens(const std::string& socket);
  bool StartFilter(int delayMs);

  std::string m_Tag;
  std::filesystem::path m_Folder;
  std::string m_Error;
  bool m_Made = false;
  int m_FilterInput = -1;  // wirefilter's standard input: it ends when that closes
  pid_t m_Filter = -1;
};

}  // namespace session_bench

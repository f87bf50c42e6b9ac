/*
 * Builds the link by running ip, tc and vde_switch to completion and keeping wirefilter as a child
 * of its own. Build() clears what an earlier link of the same tag left, makes the namespaces,
 * starts the switch and then the filter, waits until each is ready, and last configures both taps.
 * A failing step leaves its reason in m_Error, and the destructor removes what was made. Names
 * derive from the tag alone, so RemoveLeftovers() can also clean up from another process.
 */
#include "bench/session/FarLink.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "bench/session/ChildProcess.h"

extern char** environ;

namespace session_bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kTc = "/usr/sbin/tc";
constexpr const char* kSwitch = "/usr/bin/vde_switch";
constexpr const char* kFilter = "/usr/bin/wirefilter";

std::string ServerSpace(const std::string& tag) {
  return tag + "s";
}
std::string PlayerSpace(const std::string& tag) {
  return tag + "c";
}
// Device names have at most 15 characters.
std::string ServerTap(const std::string& tag) {
  // The tag "flAb12Cd" gives "flAb12Cdts", 10 characters; the suffix survives the cut for tags of
  // up to 13.
  return (tag + "ts").substr(0, 15);
}
std::string PlayerTap(const std::string& tag) {
  return (tag + "tc").substr(0, 15);
}

std::vector<std::string> InSpace(const std::string& space, const std::vector<std::string>& argv) {
  std::vector<std::string> prefixed = {kIp, "netns", "exec", space};
  prefixed.insert(prefixed.end(), argv.begin(), argv.end());
  return prefixed;
}

bool Alive(pid_t pid) {
  return kill(pid, 0) == 0;
}

}  // namespace

FarLink::~FarLink() {
  // The blocking wait comes last: by then the filter has lost its input and RemoveLeftovers() has
  // killed what still ran. If that call already reaped the filter, waitpid just fails. Without
  // m_Made, namespaces this object did not make stay untouched.
  if (m_FilterInput >= 0) close(m_FilterInput);
  if (m_Made) RemoveLeftovers(m_Tag);
  if (m_Filter > 0) waitpid(m_Filter, nullptr, 0);
}

std::vector<std::string> FarLink::Server(const std::vector<std::string>& argv) const {
  return InSpace(ServerSpace(m_Tag), argv);
}

std::vector<std::string> FarLink::Player(const std::vector<std::string>& argv) const {
  return InSpace(PlayerSpace(m_Tag), argv);
}

bool FarLink::Run(const std::vector<std::string>& argv, const char* what) {
  const fs::path log = m_Folder / "link.log";
  if (RunChild(argv, m_Folder, {}, log).exitCode == 0) return true;
  std::ifstream in(log);
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  m_Error = std::string(what) + " failed: " + output;
  return false;
}

bool FarLink::Build(const LinkShape& shape, const fs::path& folder) {
  m_Folder = folder;
  fs::create_directories(folder);
  if (geteuid() != 0) {
    m_Error = "building network namespaces needs root";
    return false;
  }
  for (const char* program : {kIp, kTc, kSwitch, kFilter}) {
    if (access(program, X_OK) != 0) {
      m_Error = std::string(program) + " is missing (packages iproute2 and vde2)";
      return false;
    }
  }
  RemoveLeftovers(m_Tag);
  // Set before the first step, so that the destructor also removes a half-built link.
  m_Made = true;
  const std::string server = ServerSpace(m_Tag), player = PlayerSpace(m_Tag);
  const std::string socket = (folder / "switch").string();
  // The order matters: the switch needs its namespace, and the filter needs the switch's control
  // socket. Half the round trip goes to the filter because a frame and its answer are each delayed
  // once: 40 ms becomes 20.
  if (!Run({kIp, "netns", "add", server}, "ip netns add") ||
      !Run({kIp, "netns", "add", player}, "ip netns add") ||
      !Run(Server({kSwitch, "--daemon", "--hub", "--tap", ServerTap(m_Tag), "--sock", socket,
                   "--pidfile", (folder / "switch.pid").string()}),
           "vde_switch") ||
      !SwitchListens(socket) || !StartFilter(shape.roundTripMs / 2)) {
    return false;
  }
  // The filter makes the player's tap once it has connected to the switch.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Not Run(): failure is expected here until the device exists, and must not set m_Error.
  while (RunChild(Player({kIp, "link", "show", PlayerTap(m_Tag)}), folder, {}, folder / "probe.log")
             .exitCode != 0) {
    if (!Alive(m_Filter) || std::chrono::steady_clock::now() > deadline) {
      m_Error =
          "wirefilter did not make its tap device (see " + (folder / "filter.log").string() + ")";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A queue of one bandwidth-delay product; the bucket holds at least a millisecond's worth.
  const long rateBytes = long{shape.rateMbit} * 125'000;
  // Bytes: 200 Mbit/s is 25,000,000 bytes a second, and 40 ms of that is a queue of 1,000,000.
  const std::string limit = std::to_string(std::max(64'000L, rateBytes * shape.roundTripMs / 1000));
  // At 200 Mbit/s a millisecond is 25,000 bytes, so the minimum of 32,768 applies; at 500 Mbit/s
  // it is 62,500.
  const std::string burst = std::to_string(std::max(32'768L, rateBytes / 1000));
  const std::string rate = std::to_string(shape.rateMbit) + "mbit";
  // The token bucket shapes only what a device sends, so each tap gets its own. The shared /24
  // lets the two ends reach each other without a route.
  for (const auto& [space, tap, address] : {std::tuple{server, ServerTap(m_Tag), kServerAddress},
                                            std::tuple{player, PlayerTap(m_Tag), kPlayerAddress}}) {
    if (!Run(InSpace(space, {kIp, "link", "set", "lo", "up"}), "ip link set lo") ||
        !Run(InSpace(space, {kIp, "addr", "add", std::string(address) + "/24", "dev", tap}),
             "ip addr add") ||
        !Run(InSpace(space, {kIp, "link", "set", tap, "up"}), "ip link set up") ||
        !Run(InSpace(space, {kTc, "qdisc", "add", "dev", tap, "root", "tbf", "rate", rate, "burst",
                             burst, "limit", limit}),
             "tc qdisc add tbf")) {
      return false;
    }
  }
  return true;
}

bool FarLink::SwitchListens(const std::string& socket) {
  // The daemon may still be setting up its control socket when its starter returns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(fs::path(socket) / "ctl")) {
    if (std::chrono::steady_clock::now() > deadline) {
      m_Error = "vde_switch made no control socket in " + socket;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool FarLink::StartFilter(int delayMs) {
  int input[2];
  // Close-on-exec keeps the write end out of other children, where a copy would hold the filter's
  // input open after the destructor closes ours. The dup2 onto descriptor 0 clears the flag for
  // the filter's own end.
  if (pipe2(input, O_CLOEXEC) != 0) {
    m_Error = "no pipe for wirefilter";
    return false;
  }
  const std::string log = (m_Folder / "filter.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: a terminal's signals meant for the benchmark do not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string plugs = (m_Folder / "switch").string() + ":tap://" + PlayerTap(m_Tag);
  const std::string delay = std::to_string(delayMs) + "+1";
  std::vector<std::string> argv = Player({kFilter, "-v", plugs, "-d", delay});
  std::vector<char*> pointers;
  // The pointers refer into argv's strings, which must stay unchanged until the spawn.
  for (std::string& text : argv) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  const int failed = posix_spawn(&m_Filter, kIp, &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  // Stored before the failure check, so that the destructor closes it either way.
  m_FilterInput = input[1];
  if (failed != 0) {
    m_Filter = -1;
    m_Error = "wirefilter cannot be started";
    return false;
  }
  return true;
}

void FarLink::RemoveLeftovers(const std::string& tag) {
  const fs::path listing = fs::temp_directory_path() / ("far-link-pids-" + tag + ".txt");
  for (const std::string& space : {ServerSpace(tag), PlayerSpace(tag)}) {
    if (!fs::exists("/run/netns/" + space)) continue;
    std::vector<pid_t> pids;
    if (RunChild({kIp, "netns", "pids", space}, "/", {}, listing).exitCode == 0) {
      std::ifstream in(listing);
      for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    }
    // Only what this benchmark started runs in its namespaces.
    for (pid_t pid : pids) kill(pid, SIGKILL);
    // One deadline for all processes of the namespace, not ten seconds for each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t pid : pids) {
      while (Alive(pid) && std::chrono::steady_clock::now() < deadline) {
        // A killed child of this process still counts as alive until it is reaped; for other
        // processes the call simply fails.
        waitpid(pid, nullptr, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // Deleting removes only the name; a process still inside would keep the namespace alive, hence
    // the kills first.
    RunChild({kIp, "netns", "del", space}, "/", {}, listing);
  }
  std::error_code ignored;
  fs::remove(listing, ignored);
}

}  // namespace session_bench

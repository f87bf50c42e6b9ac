/*
 * Measures one game update over a link of a given shape in three ways: the launcher with deltas,
 * the launcher with full packages, and rsync from its daemon. For each link it writes
 * configurations for nginx and the rsync daemon, starts both on the server side and waits until
 * the player side can reach them. Each way then starts from a fresh copy of the old state, and its
 * row gets the bytes transferred and the wall time of the updating program alone. The launcher's
 * bytes come from nginx's access log, rsync's from its own statistics.
 */
#include "bench/delta/FarLinkUpdate.h"

#include <sys/types.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/session/ChildProcess.h"

namespace delta_bench {
namespace {

namespace fs = std::filesystem;
using session_bench::ChildRun;
using session_bench::FarLink;
using session_bench::RunChild;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kRsync = "/usr/bin/rsync";
constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kCopy = "/usr/bin/cp";
constexpr int kHttpPort = 8080;
constexpr int kRsyncPort = 8873;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Ran(const char* what, const ChildRun& run, const fs::path& log) {
  if (run.exitCode == 0) return true;
  // Prints at most the first 4000 bytes of the log; the path in the message leads to the rest.
  std::fprintf(stderr, "delta_bench: over the far link, %s failed (exit %d), see %s:\n%s\n", what,
               run.exitCode, log.c_str(), ReadText(log).substr(0, 4000).c_str());
  return false;
}

std::string HttpAddress() {
  return std::string(FarLink::kServerAddress) + ":" + std::to_string(kHttpPort);
}

std::string RsyncModule() {
  return "rsync://" + std::string(FarLink::kServerAddress) + ":" + std::to_string(kRsyncPort) +
         "/new/";
}

// Waits (up to a minute) for `probe`, run in the player's namespace, to succeed.
bool Answers(const FarLink& link, const std::vector<std::string>& probe, const fs::path& log) {
  // The deadline is checked only after a failed probe, so at least one probe runs, and one already
  // under way may end past the minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (RunChild(link.Player(probe), "/", {}, log).exitCode != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// The number after `label` in rsync's --stats ("Total bytes received: 1,234"); 0 without one.
uint64_t StatsNumber(const std::string& stats, const std::string& label) {
  const size_t at = stats.find(label);
  if (at == std::string::npos) return 0;
  uint64_t value = 0;
  for (size_t i = at + label.size(); i < stats.size(); ++i) {
    // rsync groups digits with commas, so they are skipped and not taken as the end: "1,234"
    // builds up as 1, 12, 123, 1234, and the line break after it stops the loop.
    if (stats[i] == ',') continue;
    if (!std::isdigit(static_cast<unsigned char>(stats[i]))) break;
    value = value * 10 + static_cast<uint64_t>(stats[i] - '0');
  }
  return value;
}

// Lines of nginx's log "<status> <body bytes> <uri>" from line `first` on: the body bytes.
uint64_t BodyBytesSince(const fs::path& log, size_t first, size_t* lines) {
  std::ifstream in(log);
  uint64_t bytes = 0;
  size_t index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    // Skipped lines still advance index, so *lines ends as the total line count whatever first is.
    // With first 3 and a log of 5 lines, only the last two add their bytes, and *lines becomes 5.
    if (index < first) continue;
    std::istringstream fields(line);
    int status = 0;
    uint64_t body = 0;
    // The status is read only to get past it: bodies of error replies count too, as they also
    // crossed the link. A line that does not parse adds nothing.
    if (fields >> status >> body) bytes += body;
  }
  if (lines != nullptr) *lines = index;
  return bytes;
}

// Moves the launcher's settings, data and caches under the given folder. The XDG variables are set
// as well because programs consult them before falling back to HOME.
std::vector<std::string> Home(const fs::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string(),
          "XDG_STATE_HOME=" + (home / ".local/state").string()};
}

}  // namespace

bool FarLinkUpdate::Run(const session_bench::LinkShape& shape, FarLinkResult* result,
                        bool* skipped) {
  *skipped = false;
  const fs::path folder = m_In.root / (std::string("link-") + shape.name);
  FarLink link(m_In.tag);
  if (!link.Build(shape, folder)) {
    // A link that cannot be built is reported through *skipped with a true return, so the caller
    // can tell it from a measurement that failed.
    std::printf("delta_bench: the far link %s skipped, it cannot be built: %s\n", shape.name,
                link.Error().c_str());
    *skipped = true;
    return true;
  }
  const fs::path install = folder / "install";
  // StartServers has to come first, as it sets m_AccessLog, which UpdateOnce reads. The chain
  // stops at the first failure but still falls through to the removal below. Both launcher runs
  // use the same install path, one after the other.
  const bool ran = StartServers(link, folder) &&
                   UpdateOnce(link, m_In.deltaBase, "delta", install, &result->deltas) &&
                   UpdateOnce(link, m_In.fullBase, "full", install, &result->packages) &&
                   RsyncOnce(link, folder / "rsync-target", &result->rsync);
  // The copies are large: gone before the next link's.
  std::error_code ignored;
  fs::remove_all(install, ignored);
  fs::remove_all(folder / "rsync-target", ignored);
  return ran;
}

bool FarLinkUpdate::StartServers(const FarLink& link, const fs::path& folder) {
  const std::string w = folder.string();
  // nginx creates the five temp folders named below by itself, but not their parent.
  fs::create_directories(folder / "temp");
  m_AccessLog = folder / "access.log";
  // Without a daemon or master process nginx stays the very process started below, so the returned
  // pid is the server's.
  std::string nginx = "daemon off;\nmaster_process off;\nworker_processes 1;\nuser root;\n";
  nginx += "pid " + w + "/nginx.pid;\nerror_log " + w + "/error.log warn;\n";
  nginx += "events { worker_connections 1024; }\nhttp {\n";
  nginx += "  default_type application/octet-stream;\n  sendfile on;\n";
  // A high limit keeps nginx from closing a connection in the middle of an update with many files;
  // each reconnection would add round trips to the measured time.
  nginx += "  keepalive_requests 100000;\n";
  // BodyBytesSince parses this format: the status and the body bytes must stay the first two
  // fields. Response headers are not part of $body_bytes_sent.
  nginx += "  log_format bytes '$status $body_bytes_sent $request_uri';\n";
  nginx += "  access_log " + m_AccessLog.string() + " bytes;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    nginx += std::string("  ") + kind + "_temp_path " + w + "/temp/" + kind + ";\n";
  }
  nginx += "  server { listen " + HttpAddress() + "; root " + m_In.server.string() + "; }\n}\n";
  std::ofstream(folder / "nginx.conf") << nginx;

  // The module name [new] must match the path in RsyncModule. It serves the new game's tree
  // directly, not a published one.
  std::ofstream(folder / "rsyncd.conf")
      << "address = " << FarLink::kServerAddress << "\nport = " << kRsyncPort
      << "\npid file = " << w << "/rsyncd.pid\nlog file = " << w
      << "/rsyncd.log\nuse chroot = no\nuid = root\ngid = root\n[new]\n  path = "
      << m_In.newGame.string() << "\n  read only = yes\n";

  const pid_t server =
      session_bench::StartChild(link.Server({kNginx, "-c", (folder / "nginx.conf").string()}),
                                folder, {}, folder / "nginx.log");
  // --no-detach keeps the daemon in the foreground, for the same reason as with nginx.
  const pid_t daemon =
      session_bench::StartChild(link.Server({kRsync, "--daemon", "--no-detach",
                                             "--config=" + (folder / "rsyncd.conf").string()}),
                                folder, {}, folder / "rsyncd.out");
  const std::string probe = "http://" + HttpAddress() + "/delta/CompressionGameData/version.txt";
  // --fail turns an HTTP error into a nonzero exit, so nginx counts as ready only once it serves
  // the file, not merely when it accepts connections. The "delta" folder must therefore be
  // published before this runs.
  if (server < 0 || !Answers(link, {kCurl, "-q", "-s", "-o", "/dev/null", "--fail", probe},
                             folder / "probe.log")) {
    std::fprintf(stderr, "delta_bench: nginx does not answer on the far link:\n%s\n",
                 ReadText(folder / "nginx.log").c_str());
    return false;
  }
  // Given a source and no destination, rsync only lists the module, which tests the daemon without
  // copying anything.
  if (daemon < 0 || !Answers(link, {kRsync, RsyncModule()}, folder / "probe.log")) {
    std::fprintf(stderr, "delta_bench: rsync's daemon does not answer on the far link:\n%s\n",
                 (ReadText(folder / "rsyncd.out") + ReadText(folder / "rsyncd.log")).c_str());
    return false;
  }
  return true;
}

bool FarLinkUpdate::UpdateOnce(const FarLink& link, const fs::path& base, const std::string& remote,
                               const fs::path& install, FarLinkRow* row) {
  std::error_code ignored;
  // cp puts the source inside a destination that already exists, so a leftover install would leave
  // the new copy one folder too deep.
  fs::remove_all(install, ignored);
  const fs::path log = m_In.logs / ("far-" + remote + ".log");
  // The record is written after the copy because it must replace the copied UpgradeClient.bin with
  // one that names this link's server address and the wanted remote folder.
  if (!Ran("copying the install",
           RunChild({kCopy, "-a", "--reflink=auto", base.string(), install.string()}, m_In.root, {},
                    log),
           log) ||
      !Ran("the server record",
           RunChild({m_In.publisher, "server-record", "--server", HttpAddress(), "--remote-folder",
                     remote, "--pack-mode", "1", "--out", (install / "UpgradeClient.bin").string()},
                    m_In.root, {}, log),
           log)) {
    return false;
  }
  size_t before = 0;
  // SIZE_MAX as the first line skips every line, so the call only counts them. This leaves out the
  // requests of the readiness probes and of an earlier update on the same link.
  BodyBytesSince(m_AccessLog, SIZE_MAX, &before);
  const ChildRun run =
      RunChild(link.Player({(install / "Launcher.exe").string(), "-noreborn", "--headless"}),
               install, Home(m_In.root / "far-home"), log);
  if (!Ran(remote == "delta" ? "the update with deltas" : "the update from packages", run, log)) {
    return false;
  }
  row->bytes = BodyBytesSince(m_AccessLog, before, nullptr);
  row->seconds = run.seconds;
  return true;
}

bool FarLinkUpdate::RsyncOnce(const FarLink& link, const fs::path& target, FarLinkRow* row) {
  std::error_code ignored;
  // As with the install, an existing target would make cp nest the old game inside it, and rsync
  // would then find no old files to build on.
  fs::remove_all(target, ignored);
  const fs::path log = m_In.logs / "far-rsync.log";
  if (!Ran("copying the old game",
           RunChild({kCopy, "-a", "--reflink=auto", m_In.oldGame.string(), target.string()},
                    m_In.root, {}, log),
           log)) {
    return false;
  }
  // The trailing slashes make rsync match the module's contents with the target's files, path by
  // path, so the old versions serve as the basis. The player pulls, so the update's cost is in the
  // bytes received.
  const ChildRun run = RunChild(link.Player({kRsync, "-az", "--no-whole-file", "--delete",
                                             "--stats", RsyncModule(), target.string() + "/"}),
                                m_In.root, {}, log);
  if (!Ran("rsync", run, log)) return false;
  row->bytes = StatsNumber(ReadText(log), "Total bytes received: ");
  row->seconds = run.seconds;
  // StatsNumber gives 0 when the label is absent, so a run without usable statistics fails here
  // and does not enter the ratios as zero bytes.
  return row->bytes > 0;
}

}  // namespace delta_bench

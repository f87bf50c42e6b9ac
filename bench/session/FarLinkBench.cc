// The launcher's patch session over a far network (bench/session/FarLink.h: two network
// namespaces, a delay each way and a rate limit), against the curl tool on the same link in
// the same run. Links: 40 ms / 200 Mbit/s, 80 ms / 50 Mbit/s, 20 ms / 500 Mbit/s. nginx runs in
// the server's namespace: HTTP/1.1 on port 8080 (the published game), HTTPS with HTTP/2
// offered by ALPN on 8443 (the same tree, a certificate of an authority the benchmark makes
// with openssl), and HTTP/1.1 on 8081 (the game's next version, 1 % of its files changed).
//
// Rows per link, each the launcher as a player starts it (Launcher.exe --headless as a child
// in the player's namespace, default settings) and its peers:
//   fresh install (an install folder holding only what the studio ships): the launcher over
//     HTTP and over HTTPS; "curl --parallel --parallel-max 8 -K", curl with 32 at once, and
//     curl over HTTPS with HTTP/2 and 100 streams, each fetching the addresses the launcher's
//     first fresh install requested; the link limit is those bytes over the throughput of one
//     long transfer measured on the link. Goals: ours >= 0.95 of the link limit and >= 1.0 of
//     the best curl row (throughput).
//   update of 1 % of the files (the fresh install, started against the next version): against
//     curl fetching the addresses the launcher requested, one after another on one reused
//     connection. Goal: ours/curl throughput >= 1.0.
//   routine start (the updated install again, nothing to fetch): the same peer and goal.
//   peak resident memory of the launcher (wait4's ru_maxrss) of every fresh install: <= 64 MiB.
// Each row also gives the connections the launcher opened (nginx's $connection).
//
// The game is bench/session/GameTree's at a quarter (about 5,000 files; "--small": a fortieth).
// "--rounds N" runs each row N times (default 1; the best run is the verdict). "--link NAME"
// runs one link only. Everything lives in one folder under /tmp, deleted at the end, and the
// namespaces are removed, also when the run fails or is interrupted (CleanupGuard.h). Without
// root or without vde2 the benchmark says why and skips (exit code 0).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/session/ChildProcess.h"
#include "bench/session/CleanupGuard.h"
#include "bench/session/FarLink.h"
#include "bench/session/GameTree.h"
#include "bench/session/RunFigure.h"
#include "tests/https/TestAuthority.h"

namespace {

namespace fs = std::filesystem;
using session_bench::ChildRun;
using session_bench::FarLink;
using session_bench::LinkShape;
using session_bench::RunChild;
using session_bench::RunFigure;

constexpr LinkShape kLinks[] = {
    {"40ms-200mbit", 40, 200},
    {"80ms-50mbit", 80, 50},
    {"20ms-500mbit", 20, 500},
};
constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kCopy = "/usr/bin/cp";
constexpr int kHttpPort = 8080;
constexpr int kHttpsPort = 8443;
constexpr int kNextPort = 8081;
constexpr int kUpdateEvery = 100;                     // 1 % of the files change
constexpr uint64_t kProbeBytes = uint64_t{48} << 20;  // the single transfer of the link limit
constexpr double kLinkGoal = 0.95;
constexpr double kCurlGoal = 1.0;
constexpr double kMemoryGoalMiB = 64;

struct Bench {
  fs::path work, logs, ca, game, serverA, serverB, installHttp, installHttps, installUpdate, home,
      scratch;
  std::string tag;
  int divisor = 4;
  int rounds = 1;
  std::string onlyLink;
  session_bench::GameTreeSize gameSize;
  bool failed = false;
};

Bench* g_bench = nullptr;

struct TlsFiles {
  std::string certificate;  // PEM paths
  std::string key;
};

fs::path BuiltProgram(const char* relative) {
  return fs::path(LAUNCHER_BUILD_DIR) / relative;
}

std::vector<std::string> LauncherEnvironment(const fs::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string(),
          "XDG_STATE_HOME=" + (home / ".local/state").string()};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Step(const char* what, const ChildRun& run, const fs::path& log) {
  if (run.exitCode == 0) return true;
  std::fprintf(stderr, "far_link_bench: %s failed (exit code %d):\n%s\n", what, run.exitCode,
               ReadAll(log).substr(0, 4000).c_str());
  return false;
}

// One logged request: "<connection> <port> <target> <status> <bytes> <end> <duration>".
struct Logged {
  std::string connection;
  int port = 0;
  std::string target;
  int status = 0;
  uint64_t bytes = 0;
  double end = 0;  // seconds since the epoch
  double duration = 0;
};

fs::path AccessLog() {
  return g_bench->work / "nginx" / "access.log";
}

std::vector<Logged> LoggedSince(size_t first, size_t* count) {
  std::vector<Logged> requests;
  std::ifstream in(AccessLog());
  size_t index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    if (index < first) continue;
    std::istringstream fields(line);
    Logged logged;
    if (fields >> logged.connection >> logged.port >> logged.target >> logged.status >>
        logged.bytes >> logged.end >> logged.duration) {
      requests.push_back(logged);
    }
  }
  if (count != nullptr) *count = index;
  return requests;
}

size_t LogLines() {
  size_t count = 0;
  LoggedSince(SIZE_MAX, &count);
  return count;
}

size_t Connections(const std::vector<Logged>& requests) {
  std::set<std::string> distinct;
  for (const Logged& request : requests) distinct.insert(request.connection);
  return distinct.size();
}

// The nginx of the server's namespace; the files below `work/nginx`.
std::string NginxConfig(const Bench& bench, const TlsFiles& tls) {
  const std::string w = (bench.work / "nginx").string();
  std::string text = "daemon off;\nmaster_process off;\nworker_processes 1;\nuser root;\n";
  text += "pid " + w + "/nginx.pid;\nerror_log " + w + "/error.log warn;\n";
  text += "events { worker_connections 1024; }\nhttp {\n";
  text += "  default_type application/octet-stream;\n  sendfile on;\n";
  text += "  keepalive_requests 100000;\n  http2_max_concurrent_streams 128;\n";
  text +=
      "  log_format conn '$connection $server_port $request_uri $status $body_bytes_sent $msec "
      "$request_time';\n";
  text += "  access_log " + w + "/access.log conn;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    text += std::string("  ") + kind + "_temp_path " + w + "/temp/" + kind + ";\n";
  }
  const std::string address = FarLink::kServerAddress;
  text += "  server { listen " + address + ":" + std::to_string(kHttpPort) + "; root " +
          bench.serverA.string() + "; }\n";
  text += "  server { listen " + address + ":" + std::to_string(kNextPort) + "; root " +
          bench.serverB.string() + "; }\n";
  text += "  server { listen " + address + ":" + std::to_string(kHttpsPort) + " ssl http2; root " +
          bench.serverA.string() + ";\n    ssl_certificate " + tls.certificate +
          ";\n    ssl_certificate_key " + tls.key + "; }\n";
  text += "}\n";
  return text;
}

std::string Url(int port, const std::string& target) {
  return std::string(port == kHttpsPort ? "https://" : "http://") + FarLink::kServerAddress + ":" +
         std::to_string(port) + target;
}

// Waits for nginx to answer in the player's namespace.
bool ServerAnswers(const FarLink& link) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const ChildRun run = RunChild(
        link.Player({kCurl, "-q", "-s", "-o", "/dev/null", "--fail", Url(kHttpPort, "/probe")}),
        g_bench->work, {}, g_bench->logs / "probe.log");
    if (run.exitCode == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

struct Row {
  std::vector<ChildRun> runs;
  uint64_t bytes = 0;             // package bytes the launcher fetched (first run)
  size_t connections = 0;         // of the launcher's best run
  std::vector<std::string> urls;  // what the launcher requested, for its peer
  // Of the best run, seconds after its start: the first request's arrival, the last response's
  // end (the rest is the launcher's own work before and after).
  double firstRequest = 0;
  double lastResponse = 0;
};

// One launcher start in `install`; false when it did not complete.
bool LauncherOnce(const FarLink& link, const fs::path& install, Row* row) {
  static int runs = 0;
  const fs::path log = g_bench->logs / ("launcher-" + std::to_string(++runs) + ".log");
  const size_t before = LogLines();
  const double started =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const ChildRun run = RunChild(link.Player({"./Launcher.exe", "--headless"}), install,
                                LauncherEnvironment(g_bench->home), log);
  if (!Step("Launcher.exe", run, log)) return false;
  const std::vector<Logged> requests = LoggedSince(before, nullptr);
  if (row->urls.empty()) {
    for (const Logged& request : requests) {
      if (request.status != 200) continue;
      row->bytes += request.bytes;
      row->urls.push_back(Url(request.port, request.target));
    }
  }
  const bool best =
      row->runs.empty() ||
      run.seconds < std::min_element(
                        row->runs.begin(), row->runs.end(),
                        [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; })
                        ->seconds;
  if (best) {
    row->connections = Connections(requests);
    row->firstRequest = 1e18;
    row->lastResponse = 0;
    for (const Logged& request : requests) {
      row->firstRequest = std::min(row->firstRequest, request.end - request.duration - started);
      row->lastResponse = std::max(row->lastResponse, request.end - started);
    }
  }
  row->runs.push_back(run);
  return true;
}

// Empties `install` but for what the studio ships, and the launcher's home.
void ClearInstall(const fs::path& install) {
  for (const fs::directory_entry& entry : fs::directory_iterator(install)) {
    const std::string name = entry.path().filename().string();
    if (name != "Launcher.exe" && name != "UpgradeClient.bin" && name != "LauncherMod.ini" &&
        name != "deployment.ini") {
      fs::remove_all(entry.path());
    }
  }
  fs::remove_all(g_bench->home);
  fs::create_directories(g_bench->home);
}

// The curl tool fetching `urls` with `switches`; its runs go to `row`.
bool CurlOnce(const FarLink& link, const std::vector<std::string>& urls,
              const std::vector<std::string>& switches, Row* row) {
  const fs::path list = g_bench->work / "curl-list.txt";
  {
    std::ofstream out(list);
    int index = 0;
    for (const std::string& url : urls) {
      out << "url = \"" << url << "\"\noutput = \"f" << ++index << "\"\n";
    }
  }
  fs::remove_all(g_bench->scratch);
  fs::create_directories(g_bench->scratch);
  std::vector<std::string> argv = {kCurl, "-q", "-s", "-S", "--fail"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.insert(argv.end(), {"-K", list.string()});
  const fs::path log = g_bench->logs / "curl.log";
  const size_t before = LogLines();
  const ChildRun run = RunChild(link.Player(argv), g_bench->scratch, {}, log);
  if (!Step("curl", run, log)) return false;
  row->connections = std::max(row->connections, Connections(LoggedSince(before, nullptr)));
  row->runs.push_back(run);
  return true;
}

// Seconds of one long transfer of the probe file: the link's throughput.
double ProbeThroughput(const FarLink& link) {
  double best = 0;
  for (int i = 0; i < 2; ++i) {
    const ChildRun run = RunChild(
        link.Player({kCurl, "-q", "-s", "--fail", "-o", "/dev/null", Url(kHttpPort, "/probe")}),
        g_bench->work, {}, g_bench->logs / "probe.log");
    if (run.exitCode == 0) best = std::max(best, kProbeBytes / run.seconds);
  }
  return best;
}

std::vector<std::string> g_verdicts;

void Verdict(const std::string& link, const char* row, const char* what, double ratio,
             double goal) {
  const bool met = ratio >= goal;
  std::printf("   %-44s %6.2f   goal >= %.2f: %s\n", what, ratio, goal, met ? "met" : "missed");
  g_verdicts.push_back(link + "/" + row + " " + (met ? "met" : "missed"));
}

void PrintRow(const char* name, const Row& row, uint64_t bytes, bool withRss) {
  RunFigure::Of(row.runs).Print(name, bytes, withRss);
  if (row.connections == 0) return;
  std::printf("      (%zu connections", row.connections);
  if (row.lastResponse > 0) {
    std::printf("; first request at %.2f s, last response at %.2f s", row.firstRequest,
                row.lastResponse);
  }
  std::printf(")\n");
}

double Best(const Row& row) {
  return RunFigure::Of(row.runs).best;
}

// Everything of one link; false on a failed step.
bool RunLink(Bench& bench, const LinkShape& shape) {
  FarLink link(bench.tag);
  std::printf("\n== link %s: %d ms round trip, %d Mbit/s ==\n", shape.name, shape.roundTripMs,
              shape.rateMbit);
  std::fflush(stdout);
  if (!link.Build(shape, bench.work / (std::string("link-") + shape.name))) {
    std::printf("far_link_bench: skipped, the link cannot be built: %s\n", link.Error().c_str());
    return true;
  }
  const fs::path nginxLog = bench.logs / "nginx.log";
  const pid_t nginx = session_bench::StartChild(
      link.Server({kNginx, "-c", (bench.work / "nginx" / "nginx.conf").string()}), bench.work, {},
      nginxLog);
  if (nginx < 0 || !ServerAnswers(link)) {
    std::fprintf(stderr, "far_link_bench: nginx does not answer:\n%s\n", ReadAll(nginxLog).c_str());
    return false;
  }
  const double throughput = ProbeThroughput(link);
  std::printf("one transfer: %.1f Mbit/s\n", throughput * 8 / 1e6);

  Row freshHttp, freshHttps, curl8, curl32, curlH2, update, updatePeer, routine, routinePeer;
  for (int round = 0; round < bench.rounds; ++round) {
    ClearInstall(bench.installHttp);
    if (!LauncherOnce(link, bench.installHttp, &freshHttp)) return false;
    ClearInstall(bench.installHttps);
    if (!LauncherOnce(link, bench.installHttps, &freshHttps)) return false;
    if (!CurlOnce(link, freshHttp.urls, {"--parallel", "--parallel-max", "8"}, &curl8) ||
        !CurlOnce(link, freshHttp.urls, {"--parallel", "--parallel-max", "32"}, &curl32) ||
        !CurlOnce(link, freshHttps.urls,
                  {"--http2", "--cacert", bench.ca.string(), "--parallel", "--parallel-max", "100"},
                  &curlH2)) {
      return false;
    }
  }
  // The update starts from a copy of the fresh install with the next version's server record.
  for (int round = 0; round < bench.rounds; ++round) {
    fs::remove_all(bench.installUpdate);
    const fs::path copyLog = bench.logs / "copy.log";
    if (!Step("copying the install",
              RunChild({kCopy, "-a", bench.installHttp.string(), bench.installUpdate.string()},
                       bench.work, {}, copyLog),
              copyLog)) {
      return false;
    }
    fs::copy_file(bench.work / "next-record.bin", bench.installUpdate / "UpgradeClient.bin",
                  fs::copy_options::overwrite_existing);
    if (!LauncherOnce(link, bench.installUpdate, &update)) return false;
    if (!CurlOnce(link, update.urls, {}, &updatePeer)) return false;
  }
  for (int round = 0; round < bench.rounds; ++round) {
    if (!LauncherOnce(link, bench.installUpdate, &routine)) return false;
    if (!CurlOnce(link, routine.urls, {}, &routinePeer)) return false;
  }

  const double limitSeconds = freshHttp.bytes / throughput;
  std::printf("fresh install: %zu requests, %.1f MB; link limit %.2f s\n", freshHttp.urls.size(),
              freshHttp.bytes / 1e6, limitSeconds);
  PrintRow("Launcher.exe, HTTP/1.1", freshHttp, freshHttp.bytes, true);
  PrintRow("Launcher.exe, HTTPS", freshHttps, freshHttp.bytes, true);
  PrintRow("curl --parallel-max 8 -K", curl8, freshHttp.bytes, false);
  PrintRow("curl --parallel-max 32 -K", curl32, freshHttp.bytes, false);
  PrintRow("curl HTTPS HTTP/2, 100 streams", curlH2, freshHttp.bytes, false);
  const double bestOurs = std::min(Best(freshHttp), Best(freshHttps));
  const double bestCurl = std::min({Best(curl8), Best(curl32), Best(curlH2)});
  Verdict(shape.name, "fresh-link", "ours (HTTP/1.1)/link limit", limitSeconds / Best(freshHttp),
          kLinkGoal);
  Verdict(shape.name, "fresh-link-https", "ours (HTTPS)/link limit",
          limitSeconds / Best(freshHttps), kLinkGoal);
  Verdict(shape.name, "fresh-curl", "ours (best)/best curl, throughput", bestCurl / bestOurs,
          kCurlGoal);
  std::printf("update of 1 %%: %zu requests, %.1f MB\n", update.urls.size(), update.bytes / 1e6);
  PrintRow("Launcher.exe", update, update.bytes, true);
  PrintRow("curl -K, one connection", updatePeer, update.bytes, false);
  Verdict(shape.name, "update", "ours/curl one connection", Best(updatePeer) / Best(update),
          kCurlGoal);
  std::printf("routine start: %zu requests\n", routine.urls.size());
  PrintRow("Launcher.exe", routine, 0, true);
  PrintRow("curl -K, one connection", routinePeer, 0, false);
  Verdict(shape.name, "routine", "ours/curl one connection", Best(routinePeer) / Best(routine),
          kCurlGoal);
  const long peak =
      std::max(RunFigure::Of(freshHttp.runs).maxRssKiB, RunFigure::Of(freshHttps.runs).maxRssKiB);
  const bool met = peak / 1024.0 <= kMemoryGoalMiB;
  std::printf("   %-44s %6.1f MiB   goal <= %.0f MiB: %s\n", "peak RSS of a fresh install",
              peak / 1024.0, kMemoryGoalMiB, met ? "met" : "missed");
  g_verdicts.push_back(std::string(shape.name) + "/memory " + (met ? "met" : "missed"));
  std::fflush(stdout);
  return true;
}

// Changes every kUpdateEvery-th file of the game (same size, new bytes).
void ChangeSomeFiles(const fs::path& game) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i < files.size(); i += kUpdateEvery) {
    if (files[i].filename() == "Launcher.exe") continue;
    std::fstream file(files[i], std::ios::in | std::ios::out | std::ios::binary);
    const std::string stamp = "next version " + std::to_string(i);
    file.write(stamp.data(),
               std::streamsize(std::min<uintmax_t>(stamp.size(), fs::file_size(files[i]))));
  }
}

bool Publish(const Bench& bench, const fs::path& out, const char* log) {
  const std::string publish = BuiltProgram("tools/patch-publish/patch-publish").string();
  return Step("publishing",
              RunChild({publish, "--game", bench.game.string(), "--out", out.string(), "--launcher",
                        BuiltProgram("launcher/Launcher.exe").string()},
                       bench.work, {}, bench.logs / log),
              bench.logs / log);
}

bool ServerRecord(const Bench& bench, int port, const fs::path& out) {
  const std::string publish = BuiltProgram("tools/patch-publish/patch-publish").string();
  const fs::path log = bench.logs / "record.log";
  return Step("writing a server record",
              RunChild({publish, "server-record", "--server",
                        std::string(FarLink::kServerAddress) + ":" + std::to_string(port),
                        "--remote-folder", "release", "--pack-mode", "1", "--out", out.string()},
                       bench.work, {}, log),
              log);
}

bool Prepare(Bench& bench) {
  for (const fs::path* folder : {&bench.logs, &bench.installHttp, &bench.installHttps, &bench.home})
    fs::create_directories(*folder);
  fs::create_directories(bench.work / "nginx" / "temp");
  https_test::TestAuthority authority;
  https_test::IssuedCertificate server;
  if (!authority.Create(bench.work / "ca", "Far Link Bench CA") ||
      !authority.Issue("server", std::string("IP:") + FarLink::kServerAddress, https_test::kLongAgo,
                       https_test::kFarAhead, &server)) {
    std::fprintf(stderr, "far_link_bench: openssl: %s\n", authority.Error().c_str());
    return false;
  }
  bench.ca = authority.Certificate();
  std::printf("generating the game in %s ...\n", bench.game.c_str());
  std::fflush(stdout);
  if (!session_bench::GenerateGame(bench.game, bench.divisor, &bench.gameSize)) {
    std::fprintf(stderr, "far_link_bench: the game cannot be written\n");
    return false;
  }
  std::printf("publishing it and its next version ...\n");
  std::fflush(stdout);
  if (!Publish(bench, bench.serverA, "publish-a.log")) return false;
  const fs::path copyLog = bench.logs / "copy.log";
  if (!Step("copying the server tree",
            RunChild({kCopy, "-a", bench.serverA.string(), bench.serverB.string()}, bench.work, {},
                     copyLog),
            copyLog)) {
    return false;
  }
  ChangeSomeFiles(bench.game);
  if (!Publish(bench, bench.serverB, "publish-b.log")) return false;
  {
    std::ofstream probe(bench.serverA / "probe", std::ios::binary);
    std::string noise(1 << 20, '\0');
    uint32_t state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    for (uint64_t i = 0; i < (kProbeBytes >> 20); ++i)
      probe.write(noise.data(), std::streamsize(noise.size()));
  }
  const fs::path launcher = BuiltProgram("launcher/Launcher.exe");
  for (const fs::path* install : {&bench.installHttp, &bench.installHttps}) {
    fs::copy_file(launcher, *install / "Launcher.exe");
    std::ofstream(*install / "LauncherMod.ini", std::ios::binary)
        << "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=5\r\n";
  }
  std::ofstream(bench.installHttps / "deployment.ini", std::ios::binary)
      << "httpsTransport=1\ncaFile=" << bench.ca.string() << "\n";
  if (!ServerRecord(bench, kHttpPort, bench.installHttp / "UpgradeClient.bin") ||
      !ServerRecord(bench, kHttpsPort, bench.installHttps / "UpgradeClient.bin") ||
      !ServerRecord(bench, kNextPort, bench.work / "next-record.bin")) {
    return false;
  }
  TlsFiles tls{server.certificate.string(), server.key.string()};
  std::ofstream(bench.work / "nginx" / "nginx.conf") << NginxConfig(bench, tls);
  return true;
}

int RunBench(Bench& bench) {
  setenv("TMPDIR", bench.work.c_str(), 1);
  g_bench = &bench;
  if (!Prepare(bench)) return 1;
  for (const LinkShape& shape : kLinks) {
    if (!bench.onlyLink.empty() && bench.onlyLink != shape.name) continue;
    if (!RunLink(bench, shape)) return 1;
  }
  std::printf("\nGame: %llu files, %.1f MB%s. Verdicts on the best of %d run(s) a row.\nGoals:",
              static_cast<unsigned long long>(bench.gameSize.files), bench.gameSize.bytes / 1e6,
              bench.divisor > 4 ? " (--small)" : "", bench.rounds);
  for (const std::string& verdict : g_verdicts) std::printf("  %s", verdict.c_str());
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--small") {
      bench.divisor = 40;
    } else if (argument == "--rounds" && i + 1 < argc) {
      bench.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--link" && i + 1 < argc) {
      bench.onlyLink = argv[++i];
    } else {
      std::fprintf(stderr, "usage: far_link_bench [--small] [--rounds N] [--link NAME]\n");
      return 2;
    }
  }
  if (geteuid() != 0) {
    std::printf("far_link_bench: skipped, building network namespaces needs root\n");
    return 0;
  }
  for (const char* program : {"/usr/bin/vde_switch", "/usr/bin/wirefilter"}) {
    if (access(program, X_OK) != 0) {
      std::printf("far_link_bench: skipped, %s is missing (package vde2)\n", program);
      return 0;
    }
  }
  std::string pattern = (fs::temp_directory_path() / "far-link-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "far_link_bench: cannot make a work folder\n");
    return 1;
  }
  bench.work = pattern;
  // The namespaces are named after the work folder's unique part.
  bench.tag = "fl" + bench.work.filename().string().substr(9);
  bench.logs = bench.work / "logs";
  bench.game = bench.work / "game";
  bench.serverA = bench.work / "server";
  bench.serverB = bench.work / "server-next";
  bench.installHttp = bench.work / "install-http";
  bench.installHttps = bench.work / "install-https";
  bench.installUpdate = bench.work / "install-update";
  bench.home = bench.work / "home";
  bench.scratch = bench.work / "curl-downloads";
  const std::string tag = bench.tag;
  return session_bench::RunGuarded(
      bench.work, [&bench] { return RunBench(bench); }, [tag] { FarLink::RemoveLeftovers(tag); });
}

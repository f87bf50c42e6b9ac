// The launcher's patch session on a generated game of 20,000 files (about 1 GB), published
// with patch-publish in pack mode and served by nginx on 127.0.0.1, beside a peer tool for
// each kind of start. Launcher.exe runs as a child process in an install folder, as a player
// starts it, and is timed from fork to exit. Goals:
//
//   a. fresh install on loopback: the launcher on an install folder holding only Launcher.exe,
//      UpgradeClient.bin and LauncherMod.ini, against the curl tool fetching the very same
//      addresses (those the launcher requested, read from nginx's log) in one process (a "-K"
//      list, no --parallel). Throughput of both: package bytes / seconds; ours/curl >= 1.0.
//  a2. fresh install behind a far server: a second game of an eighth of the files (about 2,500,
//      145 MB) served by a second nginx whose every response is held to 4 MiB/s by nginx's
//      own "limit_rate" (4m, the rate of a distant server per connection), against
//      "curl --parallel --parallel-max 8 -K" on the addresses the launcher requested there;
//      ours/curl throughput >= 0.9. For context: curl with as many at once as the launcher's
//      default (6), and sequential curl, on the same server.
//      nginx lets each response send a second's worth at once: files under 4 MiB are not
//      slowed, larger ones are, so the row rewards keeping several transfers in flight.
//   b. routine start, nothing changed: the launcher without switches on the up-to-date install,
//      against "rsync -a --dry-run" of the game tree onto a mirror of it (see RoutineRsync);
//      our time / rsync's time <= 1.0.
//   c. full check: "Launcher.exe -f" (size and CRC of every entry, pack check) on the
//      up-to-date install, against one cat process reading every file of the game tree (xargs,
//      output to /dev/null). Throughput of both: game bytes / seconds; ours/cat >= 0.9, at both
//      sizes (run it with and without --small).
//   d. peak memory: the launcher's peak resident size (wait4's ru_maxrss) beside every row;
//      the highest of a fresh install (a or a2) <= 64 MiB.
//
// Caches are warm, not dropped (dropping them would slow everyone on a shared machine): every
// tree is read once before its pair is timed. Each pair runs in alternating rounds; the summary
// gives each side's best, median and worst time and the spread between best and worst, the
// ratio of the best runs (the verdict) and of the medians, and each goal's verdict.
//
// "--small" runs the same on a tenth of the files (both games), for a quick try or a profiler.
// "--signed" publishes both games signed (patch-publish --sign-key). The far install gets the
// key in "deployment.ini", so its sessions are held to the release record; the loopback game
// gets a second install that has the key beside the one without, and its fresh install and
// routine start run on both in alternating rounds (a launcher without a key never reads the
// record, so the unsigned side is the unsigned launcher on the same tree). Goals of the signed
// rows: a fresh install at most 5 % slower than unsigned, a routine start at most 2 % slower
// (best runs), and a signed fresh install's peak memory within goal d.
//
// Everything lives in one folder under /tmp (TMPDIR), deleted at the end also when the run
// fails or is interrupted (CleanupGuard.h); "--keep" leaves it, with the servers' nginx.conf
// files, for profiling one side by hand. The launcher gets HOME and the XDG folders inside
// it, so it never touches the real user's folders. Both nginx servers listen on 127.0.0.1 only.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/session/ChildProcess.h"
#include "bench/session/CleanupGuard.h"
#include "bench/session/GameTree.h"
#include "bench/session/RunFigure.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using session_bench::ChildRun;
using session_bench::RunChild;
using session_bench::RunFigure;

constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kRsync = "/usr/bin/rsync";
constexpr const char* kXargs = "/usr/bin/xargs";
constexpr const char* kCat = "/usr/bin/cat";
constexpr const char* kCopy = "/usr/bin/cp";
constexpr const char* kCatMalloc = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304";
// Games, server trees, installs, the tool's downloads, logs: about 4 GB, with room to spare.
constexpr uint64_t kNeededFreeBytes = 6'000'000'000;
// xargs' command line limit for the cat run: all 20,000 names (about 500 KB) fit in one.
constexpr size_t kXargsCommandBytes = 1'800'000;
// The far server: an eighth of the game, each response held to nginx's "limit_rate 4m".
constexpr int kFarDivisor = 8;
constexpr uint64_t kFarRate = 4u << 20;
constexpr const char* kFarParallel = "8";
// The number of transfers the launcher starts with (it adapts from there), for a context line.
constexpr const char* kFarParallelLikeOurs = "6";
constexpr int kFreshRounds = 3;
constexpr int kFarRounds = 3;
constexpr int kRoutineRounds = 5;
constexpr int kFullRounds = 3;

constexpr double kFreshGoal = 1.0;           // ours/curl throughput, at least
constexpr double kFarGoal = 0.9;             // ours/parallel curl throughput, at least
constexpr double kRoutineGoal = 1.0;         // ours/rsync time, at most
constexpr double kFullGoal = 0.9;            // ours/cat throughput, at least
constexpr double kMemoryGoalMiB = 64;        // peak RSS of a fresh install, at most
constexpr double kSignedFreshGoal = 1.05;    // signed/unsigned fresh install time, at most
constexpr double kSignedRoutineGoal = 1.02;  // signed/unsigned routine start time, at most

// One published game behind its own nginx, and the player's install of it.
struct Site {
  fs::path game;     // what the studio ships; also the peers' tree
  fs::path server;   // nginx's document root
  fs::path install;  // the player's install folder
  fs::path home;     // the launcher's HOME and XDG folders
  // "--signed", loopback only: an install whose launcher has the key, and its home.
  fs::path signedInstall;
  fs::path signedHome;
  session_bench::GameTreeSize gameSize;
  testing_support::HttpServer nginx;
  std::vector<std::string> packageUrls;  // what the first fresh install requested, in order
  uint64_t packageBytes = 0;
};

struct Bench {
  fs::path work;
  fs::path mirror;   // hard-linked mirror of the loopback game, rsync's target
  fs::path scratch;  // the curl tool's downloads
  fs::path logs;
  int divisor = 1;             // "--small": a tenth of the files
  bool signedRelease = false;  // "--signed"
  Site loopback;
  Site far;
  bool failed = false;
};

Bench* g_bench = nullptr;
std::map<std::string, std::vector<ChildRun>> g_runs;

fs::path BuiltProgram(const char* relative) {
  return fs::path(LAUNCHER_BUILD_DIR) / relative;
}

std::vector<std::string> LauncherEnvironment(const fs::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string(),
          "XDG_STATE_HOME=" + (home / ".local/state").string()};
}

// Request lines logged by nginx: "GET <target> HTTP/1.1 <status>".
struct Request {
  std::string target;
  bool ok;
};

std::vector<Request> RequestsFrom(const Site& site, size_t first) {
  std::vector<Request> requests;
  const std::vector<std::string> lines = site.nginx.Requests();
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t targetStart = line.find(' ') + 1;
    const size_t targetEnd = line.find(' ', targetStart);
    if (targetStart == 0 || targetEnd == std::string::npos) continue;
    requests.push_back({line.substr(targetStart, targetEnd - targetStart), line.ends_with(" 200")});
  }
  return requests;
}

// A package of a game file: "<folder>/_<name>", the lists excepted.
bool IsFilePackage(const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  return path.find("/_") != std::string::npos && path.find("FileList") == std::string::npos;
}

void Record(benchmark::State& state, const std::string& key, const ChildRun& run) {
  state.SetIterationTime(run.seconds);
  if (!key.empty()) g_runs[key].push_back(run);
}

// The work folder goes at the end: a failure shows the end of the program's output at once.
void PrintLogTail(const fs::path& log) {
  std::fprintf(stderr, "the end of %s:\n%s\n", log.c_str(),
               testing_support::FileTail(log.string()).c_str());
}

void Fail(benchmark::State& state, const std::string& what, const fs::path& log) {
  g_bench->failed = true;
  state.SkipWithError(what.c_str());
  std::fprintf(stderr, "session_bench: %s\n", what.c_str());
  if (!log.empty()) PrintLogTail(log);
}

// One install of a site and the launcher's home for it.
struct Side {
  const fs::path& install;
  const fs::path& home;
};

Side SideOf(const Site& site, bool signedSide) {
  return signedSide ? Side{site.signedInstall, site.signedHome} : Side{site.install, site.home};
}

ChildRun RunLauncher(const Side& side, const std::vector<std::string>& switches,
                     const fs::path& log) {
  std::vector<std::string> argv = {"./Launcher.exe", "--headless"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  return RunChild(argv, side.install, LauncherEnvironment(side.home), log);
}

// Empties the install folder but for what a player gets from the studio, and the launcher's
// home: the next start is a first start.
void ClearInstall(const Side& side) {
  for (const fs::directory_entry& entry : fs::directory_iterator(side.install)) {
    const std::string name = entry.path().filename().string();
    if (name != "Launcher.exe" && name != "UpgradeClient.bin" && name != "LauncherMod.ini" &&
        name != "deployment.ini") {
      fs::remove_all(entry.path());
    }
  }
  fs::remove_all(side.home);
  fs::create_directories(side.home);
}

// Notes what the first fresh install of `site` fetched: the peers fetch the same. False when
// a requested file is not in the server tree.
bool NotePackages(Site& site, const std::vector<Request>& requests) {
  for (const Request& request : requests) {
    if (!request.ok) continue;
    const fs::path served = site.server / request.target.substr(1, request.target.find('?') - 1);
    std::error_code error;
    site.packageBytes += fs::file_size(served, error);
    if (error) return false;
    site.packageUrls.push_back("http://" + site.nginx.Address() + request.target);
  }
  return true;
}

// Runs the launcher with `switches` on the install of `site` as it is (the one with the key
// when `signedSide`); it must complete, and fetch no package unless `fresh` (a first start, on
// an emptied install).
void LauncherRun(benchmark::State& state, Site& site, const std::string& key,
                 const std::vector<std::string>& switches, bool fresh, bool signedSide = false) {
  const Side side = SideOf(site, signedSide);
  static int runs = 0;
  for (auto _ : state) {
    const fs::path log = g_bench->logs / ("launcher-" + std::to_string(++runs) + ".log");
    if (fresh) ClearInstall(side);
    const size_t requestsBefore = site.nginx.Requests().size();
    const ChildRun run = RunLauncher(side, switches, log);
    if (run.exitCode != 0) {
      Fail(state, "Launcher.exe exited with " + std::to_string(run.exitCode), log);
      return;
    }
    const std::vector<Request> requests = RequestsFrom(site, requestsBefore);
    const size_t packages = std::count_if(requests.begin(), requests.end(),
                                          [](const Request& r) { return IsFilePackage(r.target); });
    if (!fresh && packages > 0) {
      Fail(state, "the up-to-date install fetched " + std::to_string(packages) + " packages", log);
      return;
    }
    if (fresh && site.packageUrls.empty() && !NotePackages(site, requests)) {
      Fail(state, "a requested file is not in the server tree", log);
      return;
    }
    Record(state, key, run);
  }
}

// The curl tool with `switches` fetches what the first fresh install of `site` fetched, from
// one "-K" list.
void CurlRun(benchmark::State& state, const Site& site, const std::string& key,
             const std::vector<std::string>& switches) {
  const fs::path list = g_bench->work / ("curl-list-" + key.substr(0, key.find('/')) + ".txt");
  const fs::path log = g_bench->logs / "curl.log";
  if (site.packageUrls.empty()) {
    Fail(state, "no fresh install to repeat", log);
    return;
  }
  if (!fs::exists(list)) {
    std::ofstream out(list);
    for (const std::string& url : site.packageUrls) {
      const size_t pathStart = url.find('/', 7) + 1;
      out << "url = \"" << url << "\"\noutput = \""
          << url.substr(pathStart, url.find('?') - pathStart) << "\"\n";
    }
  }
  // "-q" first: no personal configuration file.
  std::vector<std::string> argv = {kCurl, "-q", "-s", "-S", "--fail", "--create-dirs"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.insert(argv.end(), {"-K", list.string()});
  for (auto _ : state) {
    fs::remove_all(g_bench->scratch);
    fs::create_directories(g_bench->scratch);
    const ChildRun run = RunChild(argv, g_bench->scratch, {}, log);
    if (run.exitCode != 0) {
      Fail(state, "curl exited with " + std::to_string(run.exitCode), log);
      return;
    }
    Record(state, key, run);
  }
}

// The routine start compares 20,000 listed files with the installed ones and transfers
// nothing. rsync does the same kind of work on a local tree: it walks both sides, compares
// every file's size and modification time and, with --dry-run, copies nothing. Its target is a
// hard-linked mirror of the game: rsync without -c only looks at the metadata, so a mirror of
// links costs it exactly what a copy would, without another gigabyte on the disk.
void RoutineRsync(benchmark::State& state, const std::string& key) {
  const fs::path log = g_bench->logs / "rsync.log";
  for (auto _ : state) {
    const ChildRun run = RunChild({kRsync, "-a", "--dry-run", g_bench->loopback.game.string() + "/",
                                   g_bench->mirror.string() + "/"},
                                  g_bench->work, {}, log);
    if (run.exitCode != 0) {
      Fail(state, "rsync exited with " + std::to_string(run.exitCode), log);
      return;
    }
    Record(state, key, run);
  }
}

// One cat process reads every file of the game tree: the names go to xargs in one list, with a
// command line limit that holds them all. cat allocates its 128 KiB buffer anew for every file;
// above glibc's mmap threshold that is a fresh mapping each time, and on a virtual machine
// whose first touch of a page is slow (about 40 microseconds on ours) that alone made cat seven
// times slower over 20,000 files. A higher threshold keeps the buffer on the heap, so the peer
// reads as fast as cat does where page faults are cheap.
void FullCheckCat(benchmark::State& state, const std::string& key) {
  const fs::path& game = g_bench->loopback.game;
  const fs::path list = g_bench->work / "cat-list.txt";
  if (!fs::exists(list)) {
    std::ofstream out(list, std::ios::binary);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
      if (entry.is_regular_file()) out << fs::relative(entry.path(), game).string() << '\0';
    }
  }
  if (fs::file_size(list) + 4096 > kXargsCommandBytes) {
    Fail(state, "the file names do not fit one cat command line", {});
    return;
  }
  for (auto _ : state) {
    const ChildRun run = RunChild(
        {kXargs, "-0", "-s", std::to_string(kXargsCommandBytes), "-a", list.string(), kCat}, game,
        {kCatMalloc}, "/dev/null");
    if (run.exitCode != 0) {
      Fail(state, "cat via xargs exited with " + std::to_string(run.exitCode), {});
      return;
    }
    Record(state, key, run);
  }
}

// Reads every file below `folder` once, so that its pair is timed on warm caches.
void ReadTree(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
  }
}

bool Step(const char* what, const ChildRun& run, const fs::path& log) {
  if (run.exitCode == 0) return true;
  std::fprintf(stderr, "session_bench: %s failed (exit code %d)\n", what, run.exitCode);
  PrintLogTail(log);
  return false;
}

// Generates and publishes the game of `site` (`divisor` times fewer files), serves it with
// nginx (`limitRate` bytes a second per response, 0: unlimited) and sets up its install.
bool PrepareSite(const Bench& bench, Site& site, const char* name, int divisor,
                 uint64_t limitRate) {
  for (const fs::path* folder : {&site.install, &site.home}) fs::create_directories(*folder);
  std::printf("generating the %s game in %s ...\n", name, site.game.c_str());
  std::fflush(stdout);
  if (!session_bench::GenerateGame(site.game, divisor, &site.gameSize)) {
    std::fprintf(stderr, "session_bench: the game cannot be written\n");
    return false;
  }
  const fs::path launcher = BuiltProgram("launcher/Launcher.exe");
  const std::string publish = BuiltProgram("tools/patch-publish/patch-publish").string();
  const fs::path publishLog = bench.logs / (std::string("publish-") + name + ".log");
  std::printf("publishing it ...\n");
  std::fflush(stdout);
  std::vector<std::string> publishArguments = {
      publish,      "--game",          site.game.string(), "--out", site.server.string(),
      "--launcher", launcher.string(), "--jobs",           "2"};
  const fs::path key = bench.work / (std::string(name) + "-release");
  if (bench.signedRelease) {
    if (!Step("making the release key",
              RunChild({publish, "keygen", "--out", key.string()}, bench.work, {}, publishLog),
              publishLog)) {
      return false;
    }
    publishArguments.insert(publishArguments.end(), {"--sign-key", key.string() + ".key"});
  }
  if (!Step("publishing", RunChild(publishArguments, bench.work, {}, publishLog), publishLog)) {
    return false;
  }
  std::string publicKeyText;
  if (bench.signedRelease) {
    std::ifstream publicKey(key.string() + ".pub");
    std::getline(publicKey, publicKeyText);
  }
  site.nginx.SetLimitRate(limitRate);
  if (!site.nginx.Start(site.server, true)) {
    std::fprintf(stderr, "session_bench: nginx: %s\n", site.nginx.Error().c_str());
    return false;
  }
  const fs::path recordLog = bench.logs / "server-record.log";
  if (!Step("writing the server record",
            RunChild({publish, "server-record", "--server", site.nginx.Address(), "--remote-folder",
                      "release", "--pack-mode", "1", "--out",
                      (site.install / "UpgradeClient.bin").string()},
                     bench.work, {}, recordLog),
            recordLog)) {
    return false;
  }
  fs::copy_file(launcher, site.install / "Launcher.exe");
  // Only an HTTP server runs here: fetch over HTTP from the first attempt.
  std::ofstream(site.install / "LauncherMod.ini", std::ios::binary)
      << "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n";
  if (!site.signedInstall.empty()) {
    fs::create_directories(site.signedHome);
    fs::copy(site.install, site.signedInstall);
  }
  if (!publicKeyText.empty()) {
    const fs::path& keyed = site.signedInstall.empty() ? site.install : site.signedInstall;
    std::ofstream(keyed / "deployment.ini", std::ios::binary)
        << "updatePublicKey=" << publicKeyText << "\n";
  }
  ReadTree(site.server);
  return true;
}

// Both sites and the mirror of the loopback game.
bool Prepare(Bench& bench) {
  fs::create_directories(bench.logs);
  if (!PrepareSite(bench, bench.loopback, "loopback", bench.divisor, 0) ||
      !PrepareSite(bench, bench.far, "far", bench.divisor * kFarDivisor, kFarRate)) {
    return false;
  }
  const fs::path copyLog = bench.logs / "copy.log";
  return Step("mirroring the game",
              RunChild({kCopy, "-al", bench.loopback.game.string(), bench.mirror.string()},
                       bench.work, {}, copyLog),
              copyLog);
}

template <typename Body>
void Register(const std::string& name, Body body) {
  benchmark::RegisterBenchmark(name.c_str(), body)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Warm-ups run once, untimed in the summary ("" key): they read the trees the pair reads.
void RegisterAll() {
  Site* loopback = &g_bench->loopback;
  Site* far = &g_bench->far;
  for (int round = 0; round < kFreshRounds; ++round) {
    Register("FreshInstall/Launcher",
             [=](benchmark::State& s) { LauncherRun(s, *loopback, "fresh/ours", {}, true); });
    Register("FreshInstall/CurlTool",
             [=](benchmark::State& s) { CurlRun(s, *loopback, "fresh/peer", {}); });
    if (g_bench->signedRelease) {
      Register("FreshInstall/LauncherSigned", [=](benchmark::State& s) {
        LauncherRun(s, *loopback, "fresh/signed", {}, true, true);
      });
    }
  }
  for (int round = 0; round < kFarRounds; ++round) {
    Register("FarServer/Launcher",
             [=](benchmark::State& s) { LauncherRun(s, *far, "far/ours", {}, true); });
    Register("FarServer/CurlParallel", [=](benchmark::State& s) {
      CurlRun(s, *far, "far/parallel", {"--parallel", "--parallel-max", kFarParallel});
    });
    Register("FarServer/CurlParallelLikeOurs", [=](benchmark::State& s) {
      CurlRun(s, *far, "far/parallel-like-ours",
              {"--parallel", "--parallel-max", kFarParallelLikeOurs});
    });
    Register("FarServer/CurlSequential",
             [=](benchmark::State& s) { CurlRun(s, *far, "far/sequential", {}); });
  }
  auto routine = [=](const std::string& key) {
    return [loopback, key](benchmark::State& s) { LauncherRun(s, *loopback, key, {}, false); };
  };
  auto rsync = [](const std::string& key) {
    return [key](benchmark::State& s) { RoutineRsync(s, key); };
  };
  Register("Warmup/RoutineStart/Launcher", routine(""));
  Register("Warmup/RoutineStart/Rsync", rsync(""));
  auto routineSigned = [=](const std::string& key) {
    return
        [loopback, key](benchmark::State& s) { LauncherRun(s, *loopback, key, {}, false, true); };
  };
  if (g_bench->signedRelease) {
    Register("Warmup/RoutineStart/LauncherSigned", routineSigned(""));
  }
  for (int round = 0; round < kRoutineRounds; ++round) {
    Register("RoutineStart/Launcher", routine("routine/ours"));
    Register("RoutineStart/Rsync", rsync("routine/peer"));
    if (g_bench->signedRelease) {
      Register("RoutineStart/LauncherSigned", routineSigned("routine/signed"));
    }
  }
  auto check = [=](const std::string& key) {
    return [loopback, key](benchmark::State& s) { LauncherRun(s, *loopback, key, {"-f"}, false); };
  };
  auto cat = [](const std::string& key) {
    return [key](benchmark::State& s) { FullCheckCat(s, key); };
  };
  Register("Warmup/FullCheck/Launcher", check(""));
  Register("Warmup/FullCheck/Cat", cat(""));
  for (int round = 0; round < kFullRounds; ++round) {
    Register("FullCheck/Launcher", check("full/ours"));
    Register("FullCheck/Cat", cat("full/peer"));
  }
}

RunFigure FigureOf(const std::string& key) {
  return RunFigure::Of(g_runs[key]);
}

// The verdicts, in row order, for the last line.
std::vector<std::string> g_verdicts;

// Prints the ratio of the best runs (the verdict) and of the medians; `higher`: the goal is a
// ratio of at least `goal`, else of at most. `row` empty: context, no goal.
void PrintRatio(const char* row, const char* what, double best, double median, bool higher,
                double goal) {
  std::printf("   %-36s %7.3f   medians %5.3f", what, best, median);
  if (*row == '\0') {
    std::printf("   (context, no goal)\n");
    return;
  }
  const bool met = higher ? best >= goal : best <= goal;
  std::printf("   goal %s %.2f: %s\n", higher ? ">=" : "<=", goal, met ? "met" : "missed");
  g_verdicts.push_back(std::string(row) + " " + (met ? "met" : "missed"));
}

// A pair compared by throughput (the same bytes on both sides): ours/peer of 1/time.
void PrintThroughputRatio(const char* row, const char* what, const RunFigure& ours,
                          const RunFigure& peer, double goal) {
  if (!ours.measured || !peer.measured) return;
  PrintRatio(row, what, peer.best / ours.best, peer.median / ours.median, true, goal);
}

void PrintMemory(const char* what, const RunFigure& figure) {
  if (!figure.measured) return;
  std::printf("   %-36s %7.1f MiB\n", what, figure.maxRssKiB / 1024.0);
}

void PrintSummary() {
  const Bench& bench = *g_bench;
  const Site& loopback = bench.loopback;
  const Site& far = bench.far;
  std::printf(
      "\nSummary%s. Loopback game: %llu files, %.1f MB; its fresh install requested %zu files, "
      "%.1f MB.\nFar game (nginx limit_rate %llu bytes/s a response): %llu files, %.1f MB; its "
      "fresh install requested %zu files, %.1f MB.\n"
      "Caches warm: each tree was read once before its pair was timed (caches are not dropped).\n"
      "Times: the best, median and worst run of each side, the spread from best to worst, the\n"
      "best run's CPU time (user + system of the child) and the highest peak resident memory of\n"
      "its runs. MB = 10^6 bytes. Verdicts are on the ratios of the best runs.\n",
      bench.divisor > 1 ? " (--small)" : "",
      static_cast<unsigned long long>(loopback.gameSize.files), loopback.gameSize.bytes / 1e6,
      loopback.packageUrls.size(), loopback.packageBytes / 1e6,
      static_cast<unsigned long long>(kFarRate),
      static_cast<unsigned long long>(far.gameSize.files), far.gameSize.bytes / 1e6,
      far.packageUrls.size(), far.packageBytes / 1e6);

  const RunFigure freshOurs = FigureOf("fresh/ours"), freshPeer = FigureOf("fresh/peer");
  std::printf("a. fresh install on loopback, package bytes / second\n");
  freshOurs.Print("Launcher.exe --headless", loopback.packageBytes, true);
  freshPeer.Print("curl -K, one process, sequential", loopback.packageBytes, true);
  PrintThroughputRatio("a", "ratio ours/curl throughput", freshOurs, freshPeer, kFreshGoal);
  const RunFigure freshSigned = FigureOf("fresh/signed");
  if (freshSigned.measured) {
    std::printf("a-s. fresh install on loopback, signed release beside unsigned\n");
    freshOurs.Print("Launcher.exe, no key", loopback.packageBytes, true);
    freshSigned.Print("Launcher.exe with the key", loopback.packageBytes, true);
    PrintRatio("a-s", "ratio signed/unsigned time", freshSigned.best / freshOurs.best,
               freshSigned.median / freshOurs.median, false, kSignedFreshGoal);
  }

  const RunFigure farOurs = FigureOf("far/ours"), farParallel = FigureOf("far/parallel"),
                  farLikeOurs = FigureOf("far/parallel-like-ours"),
                  farSequential = FigureOf("far/sequential");
  std::printf("a2. fresh install behind the far server, package bytes / second\n");
  farOurs.Print("Launcher.exe --headless", far.packageBytes, true);
  farParallel.Print("curl --parallel --parallel-max 8 -K", far.packageBytes, true);
  farLikeOurs.Print("curl --parallel --parallel-max 6 -K", far.packageBytes, true);
  farSequential.Print("curl -K, sequential", far.packageBytes, true);
  PrintThroughputRatio("a2", "ratio ours/parallel curl throughput", farOurs, farParallel, kFarGoal);
  PrintThroughputRatio("", "ratio ours/curl 6 at once (our start)", farOurs, farLikeOurs, 0);
  PrintThroughputRatio("", "ratio ours/sequential curl", farOurs, farSequential, 0);

  const RunFigure routineOurs = FigureOf("routine/ours"), routinePeer = FigureOf("routine/peer");
  std::printf("b. routine start, nothing changed\n");
  routineOurs.Print("Launcher.exe --headless", 0, true);
  routinePeer.Print("rsync -a --dry-run, game to mirror", 0, true);
  if (routineOurs.measured && routinePeer.measured) {
    PrintRatio("b", "ratio ours/rsync time", routineOurs.best / routinePeer.best,
               routineOurs.median / routinePeer.median, false, kRoutineGoal);
  }
  const RunFigure routineSigned = FigureOf("routine/signed");
  if (routineSigned.measured) {
    std::printf("b-s. routine start, signed release beside unsigned\n");
    routineOurs.Print("Launcher.exe, no key", 0, true);
    routineSigned.Print("Launcher.exe with the key", 0, true);
    PrintRatio("b-s", "ratio signed/unsigned time", routineSigned.best / routineOurs.best,
               routineSigned.median / routineOurs.median, false, kSignedRoutineGoal);
  }

  const RunFigure fullOurs = FigureOf("full/ours"), fullPeer = FigureOf("full/peer");
  std::printf("c. full check, game bytes / second\n");
  fullOurs.Print("Launcher.exe --headless -f", loopback.gameSize.bytes, true);
  fullPeer.Print("cat of every game file, one process", loopback.gameSize.bytes, true);
  PrintThroughputRatio("c", "ratio ours/cat throughput", fullOurs, fullPeer, kFullGoal);

  std::printf("d. peak resident memory of the launcher (ru_maxrss from wait4)\n");
  PrintMemory("fresh install on loopback (a)", freshOurs);
  PrintMemory("signed fresh install (a-s)", freshSigned);
  PrintMemory("fresh install, far server (a2)", farOurs);
  PrintMemory("routine start (b)", routineOurs);
  PrintMemory("full check (c)", fullOurs);
  PrintMemory("signed routine start (b-s)", routineSigned);
  if (freshOurs.measured || farOurs.measured) {
    const long peak = std::max({freshOurs.maxRssKiB, farOurs.maxRssKiB, freshSigned.maxRssKiB});
    const bool met = peak / 1024.0 <= kMemoryGoalMiB;
    std::printf("   %-36s %7.1f MiB   goal <= %.0f MiB: %s\n", "highest of a fresh install",
                peak / 1024.0, kMemoryGoalMiB, met ? "met" : "missed");
    g_verdicts.push_back(std::string("d ") + (met ? "met" : "missed"));
  }
  long floor = 0;
  for (const auto& [key, runs] : g_runs) floor = std::max(floor, FigureOf(key).callerRssKiB);
  std::printf(
      "   (the kernel counts the child's copy of the benchmark before its exec: the benchmark\n"
      "   had at most %.1f MiB resident when it forked, a reading at or below that is its own)\n",
      floor / 1024.0);

  std::printf("Goals:");
  for (const std::string& verdict : g_verdicts) std::printf("  %s", verdict.c_str());
  std::printf("\n");
}

int RunBench(const fs::path& work, int divisor, bool signedRelease) {
  // nginx's private folders (HttpServer) go below the work folder too.
  setenv("TMPDIR", work.c_str(), 1);
  Bench bench;
  bench.work = work;
  bench.divisor = divisor;
  bench.signedRelease = signedRelease;
  for (auto [site, name] : {std::pair{&bench.loopback, "loopback"}, std::pair{&bench.far, "far"}}) {
    site->game = work / name / "game";
    site->server = work / name / "server";
    site->install = work / name / "install";
    site->home = work / name / "home";
  }
  if (signedRelease) {
    bench.loopback.signedInstall = work / "loopback" / "install-signed";
    bench.loopback.signedHome = work / "loopback" / "home-signed";
  }
  bench.mirror = work / "mirror";
  bench.scratch = work / "curl-downloads";
  bench.logs = work / "logs";
  g_bench = &bench;
  if (!Prepare(bench)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  g_bench = nullptr;
  return bench.failed ? 1 : 0;
}

uint64_t FreeBytes(const fs::path& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int divisor = 1;
  bool keep = false;
  bool signedRelease = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--small") {
      divisor = 10;
    } else if (argument == "--keep") {
      keep = true;
    } else if (argument == "--signed") {
      signedRelease = true;
    } else {
      std::fprintf(stderr,
                   "usage: session_bench [--small] [--keep] [--signed] [benchmark options]\n");
      return 2;
    }
  }
  const fs::path base = fs::temp_directory_path();
  const uint64_t free = FreeBytes(base);
  if (free < kNeededFreeBytes) {
    std::fprintf(stderr, "session_bench: %s has %.1f GB free, the benchmark needs %.1f GB\n",
                 base.c_str(), free / 1e9, kNeededFreeBytes / 1e9);
    return 1;
  }
  std::string pattern = (base / "session-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "session_bench: cannot make a folder in %s\n", base.c_str());
    return 1;
  }
  const fs::path work = pattern;
  if (keep) {
    const int status = RunBench(work, divisor, signedRelease);
    std::printf("the work folder is kept: %s\n", work.c_str());
    return status;
  }
  return session_bench::RunGuarded(
      work, [&work, divisor, signedRelease] { return RunBench(work, divisor, signedRelease); });
}

// The launcher's patch session on a generated game of 20,000 files (about 1 GB), published
// with patch-publish in pack mode and served by nginx on 127.0.0.1, beside a peer tool for
// each of three kinds of start. Launcher.exe runs as a child process in an install folder, as
// a player starts it, and is timed from fork to exit:
//
//   a. fresh install: the launcher on an install folder holding only Launcher.exe,
//      UpgradeClient.bin and LauncherMod.ini, against the curl tool fetching the very same
//      addresses (those the launcher requested, read from nginx's log) in one process (a "-K"
//      list, no --parallel). Throughput of both: package bytes / seconds; goal ours/curl >= 0.7.
//   b. routine start, nothing changed: the launcher without switches on the up-to-date install,
//      against "rsync -a --dry-run" of the game tree onto a mirror of it (see RoutineRsync);
//      goal: our time / rsync's time <= 1.0.
//   c. full check: "Launcher.exe -f" (size and CRC of every entry, pack check) on the
//      up-to-date install, against one cat process reading every file of the game tree (xargs,
//      output to /dev/null). Throughput of both: game bytes / seconds; goal ours/cat >= 0.5.
//
// Caches are warm, not dropped (dropping them would slow everyone on a shared machine): every
// tree is read once before its pair is timed. Each pair runs in alternating rounds; the summary
// gives the best time of each side with the median beside it, and the ratios of the best.
//
// "--small" runs the same on a tenth of the files, for a quick try or a profiler.
//
// Everything lives in one folder under /tmp (TMPDIR), deleted at the end also when the run
// fails or is interrupted (CleanupGuard.h). The launcher gets HOME and the XDG folders inside
// it, so it never touches the real user's folders.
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
#include "tests/support/HttpServer.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using session_bench::ChildRun;
using session_bench::RunChild;

constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kRsync = "/usr/bin/rsync";
constexpr const char* kXargs = "/usr/bin/xargs";
constexpr const char* kCat = "/usr/bin/cat";
constexpr const char* kCopy = "/usr/bin/cp";
constexpr const char* kCatMalloc = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304";
// Game, server tree, install, the tool's downloads, logs: about 3.5 GB, with room to spare.
constexpr uint64_t kNeededFreeBytes = 6'000'000'000;
// xargs' command line limit for the cat run: all 20,000 names (about 500 KB) fit in one.
constexpr size_t kXargsCommandBytes = 1'800'000;
constexpr int kFreshRounds = 3;
constexpr int kRoutineRounds = 5;
constexpr int kFullRounds = 3;

struct Bench {
  fs::path work;
  fs::path game;     // what the studio ships; also the peers' tree
  fs::path mirror;   // hard-linked mirror of the game, rsync's target
  fs::path server;   // nginx's document root
  fs::path install;  // the player's install folder
  fs::path home;     // the launcher's HOME and XDG folders
  fs::path scratch;  // the curl tool's downloads
  fs::path logs;
  int divisor = 1;  // "--small": a tenth of the files
  session_bench::GameTreeSize gameSize;
  testing_support::HttpServer nginx;
  std::vector<std::string> packageUrls;  // what the fresh install requested, in order
  uint64_t packageBytes = 0;
  bool failed = false;
};

Bench* g_bench = nullptr;
std::map<std::string, std::vector<ChildRun>> g_runs;

fs::path BuiltProgram(const char* relative) {
  return fs::path(LAUNCHER_BUILD_DIR) / relative;
}

std::vector<std::string> LauncherEnvironment() {
  const fs::path& home = g_bench->home;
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

std::vector<Request> RequestsFrom(size_t first) {
  std::vector<Request> requests;
  const std::vector<std::string> lines = g_bench->nginx.Requests();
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

ChildRun RunLauncher(const std::vector<std::string>& switches, const fs::path& log) {
  std::vector<std::string> argv = {"./Launcher.exe", "--headless"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  return RunChild(argv, g_bench->install, LauncherEnvironment(), log);
}

// Empties the install folder but for what a player gets from the studio, and the launcher's
// home: the next start is a first start.
void ClearInstall() {
  for (const fs::directory_entry& entry : fs::directory_iterator(g_bench->install)) {
    const std::string name = entry.path().filename().string();
    if (name != "Launcher.exe" && name != "UpgradeClient.bin" && name != "LauncherMod.ini") {
      fs::remove_all(entry.path());
    }
  }
  fs::remove_all(g_bench->home);
  fs::create_directories(g_bench->home);
}

// Runs the launcher with `switches` on the install as it is; it must complete, and fetch no
// package unless `fresh` (a first start, on an emptied install).
void LauncherRun(benchmark::State& state, const std::string& key,
                 const std::vector<std::string>& switches, bool fresh) {
  static int runs = 0;
  for (auto _ : state) {
    const fs::path log = g_bench->logs / ("launcher-" + std::to_string(++runs) + ".log");
    if (fresh) ClearInstall();
    const size_t requestsBefore = g_bench->nginx.Requests().size();
    const ChildRun run = RunLauncher(switches, log);
    if (run.exitCode != 0) {
      Fail(state, "Launcher.exe exited with " + std::to_string(run.exitCode), log);
      return;
    }
    const std::vector<Request> requests = RequestsFrom(requestsBefore);
    const size_t packages = std::count_if(requests.begin(), requests.end(),
                                          [](const Request& r) { return IsFilePackage(r.target); });
    if (!fresh && packages > 0) {
      Fail(state, "the up-to-date install fetched " + std::to_string(packages) + " packages", log);
      return;
    }
    if (fresh && g_bench->packageUrls.empty()) {
      // The peer fetches what this first start fetched.
      for (const Request& request : requests) {
        if (!request.ok) continue;
        const fs::path served =
            g_bench->server / request.target.substr(1, request.target.find('?') - 1);
        std::error_code error;
        g_bench->packageBytes += fs::file_size(served, error);
        if (error) {
          Fail(state, "no served file for " + request.target, log);
          return;
        }
        g_bench->packageUrls.push_back("http://" + g_bench->nginx.Address() + request.target);
      }
    }
    Record(state, key, run);
  }
}

void FreshInstallLauncher(benchmark::State& state) {
  LauncherRun(state, "fresh/ours", {}, true);
}

void FreshInstallCurl(benchmark::State& state) {
  const fs::path list = g_bench->work / "curl-list.txt";
  const fs::path log = g_bench->logs / "curl.log";
  if (g_bench->packageUrls.empty()) {
    Fail(state, "no fresh install to repeat", log);
    return;
  }
  {
    std::ofstream out(list);
    for (const std::string& url : g_bench->packageUrls) {
      const std::string path =
          url.substr(url.find('/', 7) + 1, url.find('?') - url.find('/', 7) - 1);
      out << "url = \"" << url << "\"\noutput = \"" << path << "\"\n";
    }
  }
  for (auto _ : state) {
    fs::remove_all(g_bench->scratch);
    fs::create_directories(g_bench->scratch);
    // "-q" first: no personal configuration file.
    const ChildRun run =
        RunChild({kCurl, "-q", "-s", "-S", "--fail", "--create-dirs", "-K", list.string()},
                 g_bench->scratch, {}, log);
    if (run.exitCode != 0) {
      Fail(state, "curl exited with " + std::to_string(run.exitCode), log);
      return;
    }
    Record(state, "fresh/peer", run);
  }
}

void RoutineLauncher(benchmark::State& state, const char* key) {
  LauncherRun(state, key, {}, false);
}

// The routine start compares 20,000 listed files with the installed ones and transfers
// nothing. rsync does the same kind of work on a local tree: it walks both sides, compares
// every file's size and modification time and, with --dry-run, copies nothing. Its target is a
// hard-linked mirror of the game: rsync without -c only looks at the metadata, so a mirror of
// links costs it exactly what a copy would, without another gigabyte on the disk.
void RoutineRsync(benchmark::State& state, const char* key) {
  const fs::path log = g_bench->logs / "rsync.log";
  for (auto _ : state) {
    const ChildRun run = RunChild(
        {kRsync, "-a", "--dry-run", g_bench->game.string() + "/", g_bench->mirror.string() + "/"},
        g_bench->work, {}, log);
    if (run.exitCode != 0) {
      Fail(state, "rsync exited with " + std::to_string(run.exitCode), log);
      return;
    }
    Record(state, key, run);
  }
}

void FullCheckLauncher(benchmark::State& state, const char* key) {
  LauncherRun(state, key, {"-f"}, false);
}

// One cat process reads every file of the game tree: the names go to xargs in one list, with a
// command line limit that holds them all. cat allocates its 128 KiB buffer anew for every file;
// above glibc's mmap threshold that is a fresh mapping each time, and on a virtual machine
// whose first touch of a page is slow (about 40 microseconds on ours) that alone made cat seven
// times slower over 20,000 files. A higher threshold keeps the buffer on the heap, so the peer
// reads as fast as cat does where page faults are cheap.
void FullCheckCat(benchmark::State& state, const char* key) {
  const fs::path list = g_bench->work / "cat-list.txt";
  if (!fs::exists(list)) {
    std::ofstream out(list, std::ios::binary);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(g_bench->game)) {
      if (entry.is_regular_file())
        out << fs::relative(entry.path(), g_bench->game).string() << '\0';
    }
  }
  if (fs::file_size(list) + 4096 > kXargsCommandBytes) {
    Fail(state, "the file names do not fit one cat command line", {});
    return;
  }
  for (auto _ : state) {
    const ChildRun run = RunChild(
        {kXargs, "-0", "-s", std::to_string(kXargsCommandBytes), "-a", list.string(), kCat},
        g_bench->game, {kCatMalloc}, "/dev/null");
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

// Game, mirror, published tree, nginx and the install folder.
bool Prepare(Bench& bench) {
  for (const fs::path* folder : {&bench.install, &bench.home, &bench.logs}) {
    fs::create_directories(*folder);
  }
  std::printf("generating the game in %s ...\n", bench.game.c_str());
  std::fflush(stdout);
  if (!session_bench::GenerateGame(bench.game, bench.divisor, &bench.gameSize)) {
    std::fprintf(stderr, "session_bench: the game cannot be written\n");
    return false;
  }
  const fs::path launcher = BuiltProgram("launcher/Launcher.exe");
  const std::string publish = BuiltProgram("tools/patch-publish/patch-publish").string();
  const fs::path publishLog = bench.logs / "publish.log";
  std::printf("publishing it ...\n");
  std::fflush(stdout);
  if (!Step("mirroring the game",
            RunChild({kCopy, "-al", bench.game.string(), bench.mirror.string()}, bench.work, {},
                     bench.logs / "copy.log"),
            bench.logs / "copy.log") ||
      !Step("publishing",
            RunChild({publish, "--game", bench.game.string(), "--out", bench.server.string(),
                      "--launcher", launcher.string(), "--jobs", "2"},
                     bench.work, {}, publishLog),
            publishLog)) {
    return false;
  }
  if (!bench.nginx.Start(bench.server, true)) {
    std::fprintf(stderr, "session_bench: nginx: %s\n", bench.nginx.Error().c_str());
    return false;
  }
  const fs::path recordLog = bench.logs / "server-record.log";
  if (!Step("writing the server record",
            RunChild({publish, "server-record", "--server", bench.nginx.Address(),
                      "--remote-folder", "release", "--pack-mode", "1", "--out",
                      (bench.install / "UpgradeClient.bin").string()},
                     bench.work, {}, recordLog),
            recordLog)) {
    return false;
  }
  fs::copy_file(launcher, bench.install / "Launcher.exe");
  // Only an HTTP server runs here: fetch over HTTP from the first attempt.
  std::ofstream(bench.install / "LauncherMod.ini", std::ios::binary)
      << "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n";
  ReadTree(bench.server);
  return true;
}

void Register(const char* name, void (*body)(benchmark::State&, const char*), const char* key) {
  benchmark::RegisterBenchmark(name, body, key)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Warm-ups run once, untimed in the summary ("" key): they read the trees the pair reads.
void RegisterAll() {
  for (int round = 0; round < kFreshRounds; ++round) {
    benchmark::RegisterBenchmark("FreshInstall/Launcher", FreshInstallLauncher)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FreshInstall/CurlTool", FreshInstallCurl)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  Register("Warmup/RoutineStart/Launcher", RoutineLauncher, "");
  Register("Warmup/RoutineStart/Rsync", RoutineRsync, "");
  for (int round = 0; round < kRoutineRounds; ++round) {
    Register("RoutineStart/Launcher", RoutineLauncher, "routine/ours");
    Register("RoutineStart/Rsync", RoutineRsync, "routine/peer");
  }
  Register("Warmup/FullCheck/Launcher", FullCheckLauncher, "");
  Register("Warmup/FullCheck/Cat", FullCheckCat, "");
  for (int round = 0; round < kFullRounds; ++round) {
    Register("FullCheck/Launcher", FullCheckLauncher, "full/ours");
    Register("FullCheck/Cat", FullCheckCat, "full/peer");
  }
}

struct Figure {
  bool measured = false;
  double best = 0;    // seconds
  double median = 0;  // seconds
  double cpu = 0;     // CPU seconds of the best run
  int runs = 0;
};

Figure FigureOf(const std::string& key) {
  std::vector<ChildRun> runs = g_runs[key];
  Figure figure;
  if (runs.empty()) return figure;
  std::sort(runs.begin(), runs.end(),
            [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
  figure.measured = true;
  figure.best = runs.front().seconds;
  figure.median = runs[runs.size() / 2].seconds;
  if (runs.size() % 2 == 0) figure.median = (figure.median + runs[runs.size() / 2 - 1].seconds) / 2;
  figure.cpu = runs.front().cpuSeconds;
  figure.runs = static_cast<int>(runs.size());
  return figure;
}

// One side of a pair; with `bytes`, its throughput too.
void PrintSide(const char* name, const Figure& figure, uint64_t bytes) {
  if (!figure.measured) {
    std::printf("   %-34s not measured\n", name);
    return;
  }
  std::printf("   %-34s %8.2f s [median %8.2f s]  cpu %7.2f s", name, figure.best, figure.median,
              figure.cpu);
  if (bytes > 0) std::printf("  %8.1f MB/s", bytes / figure.best / 1e6);
  std::printf("\n");
}

void PrintRatio(const char* what, double ratio, const char* goal, bool met) {
  std::printf("   %-34s %8.2f   goal %s: %s\n", what, ratio, goal, met ? "met" : "MISSED");
}

void PrintSummary() {
  const Bench& bench = *g_bench;
  std::printf(
      "\nSummary. Game: %llu files, %.1f MB; the fresh install requested %zu files, %.1f MB.\n"
      "Caches warm: each tree was read once before its pair was timed (caches are not dropped).\n"
      "Times: the best run of each side, the median of all in brackets, and the best run's CPU\n"
      "time (user + system of the child). MB = 10^6 bytes. Ratios are of the best runs.\n",
      static_cast<unsigned long long>(bench.gameSize.files), bench.gameSize.bytes / 1e6,
      bench.packageUrls.size(), bench.packageBytes / 1e6);

  const Figure freshOurs = FigureOf("fresh/ours"), freshPeer = FigureOf("fresh/peer");
  std::printf("a. fresh install, package bytes / second\n");
  PrintSide("Launcher.exe --headless", freshOurs, bench.packageBytes);
  PrintSide("curl tool, one process, -K list", freshPeer, bench.packageBytes);
  if (freshOurs.measured && freshPeer.measured) {
    const double ratio = freshPeer.best / freshOurs.best;
    PrintRatio("ratio ours/curl throughput", ratio, ">= 0.7", ratio >= 0.7);
  }

  const Figure routineOurs = FigureOf("routine/ours"), routinePeer = FigureOf("routine/peer");
  std::printf("b. routine start, nothing changed\n");
  PrintSide("Launcher.exe --headless", routineOurs, 0);
  PrintSide("rsync -a --dry-run, game to mirror", routinePeer, 0);
  if (routineOurs.measured && routinePeer.measured) {
    const double ratio = routineOurs.best / routinePeer.best;
    PrintRatio("ratio ours/rsync time", ratio, "<= 1.0", ratio <= 1.0);
  }

  const Figure fullOurs = FigureOf("full/ours"), fullPeer = FigureOf("full/peer");
  std::printf("c. full check, game bytes / second\n");
  PrintSide("Launcher.exe --headless -f", fullOurs, bench.gameSize.bytes);
  PrintSide("cat of every game file, one process", fullPeer, bench.gameSize.bytes);
  if (fullOurs.measured && fullPeer.measured) {
    const double ratio = fullPeer.best / fullOurs.best;
    PrintRatio("ratio ours/cat throughput", ratio, ">= 0.5", ratio >= 0.5);
  }
}

int RunBench(const fs::path& work, int divisor) {
  // nginx's private folder (HttpServer) goes below the work folder too.
  setenv("TMPDIR", work.c_str(), 1);
  Bench bench;
  bench.work = work;
  bench.divisor = divisor;
  bench.game = work / "game";
  bench.mirror = work / "mirror";
  bench.server = work / "server";
  bench.install = work / "install";
  bench.home = work / "home";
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
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--small") {
      std::fprintf(stderr, "usage: session_bench [--small] [benchmark options]\n");
      return 2;
    }
    divisor = 10;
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
  return session_bench::RunGuarded(work, [&work, divisor] { return RunBench(work, divisor); });
}

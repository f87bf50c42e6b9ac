// The launcher's window beside its headless run: the same fresh install of the session
// benchmark's game (20,000 files, about 1 GB; "--small" a tenth), published in pack mode and
// served by nginx on 127.0.0.1, once with "--headless" and once with the window on a private
// Xvfb, in alternating rounds.
//
// Both sides are timed from fork to the session's last report line ("patch totle size"), so
// the window's side does not count the time the player looks at the finished window. Goal: the
// window adds at most 5 % (window / headless <= 1.05). After the window's session, the
// launcher's CPU time over kIdleSeconds tells its idle cost (goal: near zero). The window
// writes two timing lines into its error report, read here against the moment of the fork:
// its first painted frame and the news page (a small local page) loaded.
//
// Prints the best and median of each side, the ratio, the idle CPU and the two start-up times.
// Everything lives in one folder under /tmp, deleted at the end (bench/session/CleanupGuard.h).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/session/ChildProcess.h"
#include "bench/session/CleanupGuard.h"
#include "bench/session/GameTree.h"
#include "tests/startup_platform/XvfbServer.h"
#include "tests/support/HttpServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr double kIdleSeconds = 3.0;
constexpr auto kSessionLimit = std::chrono::minutes(10);
constexpr char kSessionEnd[] = "patch totle size";

struct Sample {
  double sessionSeconds = 0;
  double idleCpuPercent = 0;
  double firstFrameMs = -1;
  double newsPageMs = -1;
};

fs::path BuiltProgram(const char* relative) {
  return fs::path(LAUNCHER_BUILD_DIR) / relative;
}

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after `label` in the report ("... at <ms> ms"), or -1.
int64_t ReportedMs(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::atoll(report.c_str() + at + label.size());
}

// The process's user + system CPU seconds, from /proc (the launcher only, not its children).
double CpuSeconds(pid_t pid) {
  std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Bench {
  fs::path work, game, server, install, home, logs;
  int divisor = 1;
  testing_support::HttpServer nginx;
};

std::vector<std::string> Environment(const Bench& bench, const std::string& display) {
  const fs::path& home = bench.home;
  return {"HOME=" + home.string(),
          "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string(),
          "XDG_STATE_HOME=" + (home / ".local/state").string(),
          "DISPLAY=" + display};
}

// An install folder with only what the studio ships, and a fresh home.
bool PrepareInstall(const Bench& bench) {
  fs::remove_all(bench.install);
  fs::remove_all(bench.home);
  fs::create_directories(bench.install);
  fs::create_directories(bench.home);
  fs::copy_file(BuiltProgram("launcher/Launcher.exe"), bench.install / "Launcher.exe");
  const std::string page = "http://" + bench.nginx.Address() + "/news/index.html";
  std::ofstream(bench.install / "Banner.ini")
      << "Notice " << page << "\nPage " << page << "\nSteam " << page << "\n";
  std::ofstream(bench.install / "LauncherMod.ini") << "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n";
  const session_bench::ChildRun record = session_bench::RunChild(
      {BuiltProgram("tools/patch-publish/patch-publish").string(), "server-record", "--server",
       bench.nginx.Address(), "--remote-folder", "release", "--pack-mode", "1", "--out",
       (bench.install / "UpgradeClient.bin").string()},
      bench.work, {}, bench.logs / "record.log");
  return record.exitCode == 0;
}

// Runs one fresh install; with a window, measures the idle cost and the start-up lines too.
bool RunOnce(const Bench& bench, bool window, const std::string& display, int round,
             Sample* sample) {
  if (!PrepareInstall(bench)) return false;
  std::vector<std::string> argv = {"./Launcher.exe"};
  if (!window) argv.push_back("--headless");
  const fs::path log =
      bench.logs / ((window ? "window-" : "headless-") + std::to_string(round) + ".log");
  const fs::path report = bench.install / "UpgradeErrorReport.txt";
  const int64_t startMs = WallClockMs();
  const auto start = Clock::now();
  const pid_t pid =
      session_bench::StartChild(argv, bench.install, Environment(bench, display), log);
  if (pid < 0) return false;
  bool ended = false;
  while (Clock::now() - start < kSessionLimit) {
    if (FileText(report).find(kSessionEnd) != std::string::npos) {
      ended = true;
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended without completing
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sample->sessionSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (ended && window) {
    // Let the news page finish if it has not, then watch the idle window.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    sample->idleCpuPercent = (CpuSeconds(pid) - before) / kIdleSeconds * 100;
    const std::string text = FileText(report);
    const int64_t frame = ReportedMs(text, "Window first frame at ");
    const int64_t page = ReportedMs(text, "News page loaded at ");
    sample->firstFrameMs = frame < 0 ? -1 : static_cast<double>(frame - startMs);
    sample->newsPageMs = page < 0 ? -1 : static_cast<double>(page - startMs);
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) {
    std::fprintf(stderr, "window_bench: the %s session did not complete; see %s\n",
                 window ? "window's" : "headless", log.c_str());
  }
  return ended;
}

double Best(std::vector<double> values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Run(Bench& bench) {
  session_bench::GameTreeSize size;
  std::printf("generating the game (%s) ...\n", bench.divisor == 1 ? "full size" : "small");
  if (!session_bench::GenerateGame(bench.game, bench.divisor, &size)) return 1;
  std::printf("%llu files, %.0f MB; publishing ...\n", static_cast<unsigned long long>(size.files),
              size.bytes / 1e6);
  const session_bench::ChildRun publish = session_bench::RunChild(
      {BuiltProgram("tools/patch-publish/patch-publish").string(), "--game", bench.game.string(),
       "--out", bench.server.string(), "--launcher", BuiltProgram("launcher/Launcher.exe").string(),
       "--jobs", std::to_string(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)))},
      bench.work, {}, bench.logs / "publish.log");
  if (publish.exitCode != 0) return 1;
  fs::create_directories(bench.server / "news");
  std::ofstream(bench.server / "news" / "index.html")
      << "<html><body style=\"background:#1b2230;color:#dde\"><h1>News</h1>"
         "<p>A page of the size a launcher shows.</p></body></html>\n";
  if (!bench.nginx.Start(bench.server, false)) {
    std::fprintf(stderr, "window_bench: nginx: %s\n", bench.nginx.Error().c_str());
    return 1;
  }
  startup_test::XvfbServer xvfb("1280x800x24");
  if (!xvfb.Ok()) {
    std::fprintf(stderr, "window_bench: Xvfb cannot start\n");
    return 1;
  }
  std::vector<double> headless, window, idle, frame, page;
  for (int round = 1; round <= kRounds; ++round) {
    Sample plain, shown;
    if (!RunOnce(bench, false, xvfb.display(), round, &plain) ||
        !RunOnce(bench, true, xvfb.display(), round, &shown)) {
      return 1;
    }
    headless.push_back(plain.sessionSeconds);
    window.push_back(shown.sessionSeconds);
    idle.push_back(shown.idleCpuPercent);
    if (shown.firstFrameMs >= 0) frame.push_back(shown.firstFrameMs);
    if (shown.newsPageMs >= 0) page.push_back(shown.newsPageMs);
    std::printf("round %d: headless %.2f s, window %.2f s, idle CPU %.2f %%\n", round,
                plain.sessionSeconds, shown.sessionSeconds, shown.idleCpuPercent);
  }
  const double ratio = Best(window) / Best(headless);
  std::printf("\nfresh install, %d rounds   best [median]\n", kRounds);
  std::printf("  Launcher.exe --headless  %7.2f s [%.2f]\n", Best(headless), Median(headless));
  std::printf("  Launcher.exe (window)    %7.2f s [%.2f]\n", Best(window), Median(window));
  std::printf("  window / headless        %7.3f   goal <= 1.05: %s\n", ratio,
              ratio <= 1.05 ? "met" : "missed");
  std::printf("  idle CPU after the session %.2f %% [%.2f] over %.0f s\n", Best(idle), Median(idle),
              kIdleSeconds);
  std::printf("  start to first frame       %.0f ms [%.0f]\n", Best(frame), Median(frame));
  std::printf("  start to news page loaded  %.0f ms [%.0f]\n", Best(page), Median(page));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) bench.divisor = 10;
  }
  const char* tmp = std::getenv("TMPDIR");
  bench.work =
      fs::path(tmp != nullptr ? tmp : "/tmp") / ("window-bench-" + std::to_string(getpid()));
  bench.game = bench.work / "game";
  bench.server = bench.work / "server";
  bench.install = bench.work / "install";
  bench.home = bench.work / "home";
  bench.logs = bench.work / "logs";
  fs::create_directories(bench.logs);
  return session_bench::RunGuarded(bench.work, [&bench] { return Run(bench); });
}

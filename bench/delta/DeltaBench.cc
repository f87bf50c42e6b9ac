// delta_bench: an update of a generated game (delta/UpdateCorpus.h, about 400 MB; --small a
// tenth) published twice by patch-publish, served by nginx on 127.0.0.1 and brought up to date
// by Launcher.exe --headless, beside the peers that could carry the same update:
//   (a) the same update from a tree published with --no-deltas: every changed file's package;
//   (b) the sum of per-file `zstd --patch-from=OLD -19 --long` patches of the changed files
//       (zstd -19 --long of the renamed and added ones), as the zstd program makes them;
//   (c) `rsync -az --no-whole-file --stats` from the new tree onto a copy of the old one, the
//       bytes it sent.
// Bytes fetched by the launcher are the sizes of the served files nginx logged during the
// update (lists, index, deltas and packages). It also times the publish with deltas against the
// one without, and rebuilds every delta of the tree on one core (ApplyDelta) for the rebuild
// speed. Goals: bytes at most 1.05 of (b) and at most 0.6 of (c); the rebuild at least 300 MB/s
// of output; the publisher's deltas of a 400 MB release within 2 minutes.
//
// --far-link adds the update over a far network (delta/FarLinkUpdate.h) on the links of
// kFarLinks (--link NAME one of them): the launcher with deltas and with full packages, and
// rsync from its daemon, their bytes and times; the ratios of the bytes against (b) and (c) and
// of the time against full packages. Without root or vde2 it says why and skips those rows.
//
// The work folder (in TMPDIR, about 2 GB; 3 GB more with --far-link) is deleted at the end;
// --keep leaves it.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/delta/FarLinkUpdate.h"
#include "bench/delta/UpdateCorpus.h"
#include "bench/session/ChildProcess.h"
#include "bench/session/CleanupGuard.h"
#include "bench/session/FarLink.h"
#include "patch/DeltaCodec.h"
#include "patch/DeltaIndex.h"
#include "tests/support/HttpServer.h"

namespace delta_bench {
namespace {

namespace fs = std::filesystem;
using session_bench::ChildRun;
using session_bench::RunChild;

constexpr session_bench::LinkShape kFarLinks[] = {
    {"40ms-200mbit", 40, 200},
    {"80ms-50mbit", 80, 50},
    {"20ms-500mbit", 20, 500},
};

struct Options {
  int divisor = 1;
  bool keep = false;
  bool farLink = false;
  std::string onlyLink;  // empty: every link of kFarLinks
  std::string tag;       // the far link's namespaces
};

struct Work {
  fs::path root;
  fs::path logs;
  std::string publisher = std::string(LAUNCHER_BUILD_DIR) + "/tools/patch-publish/patch-publish";
  std::string launcher = std::string(LAUNCHER_BUILD_DIR) + "/launcher/Launcher.exe";
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Ran(const char* what, const ChildRun& run, const fs::path& log) {
  if (run.exitCode == 0) return true;
  std::fprintf(stderr, "delta_bench: %s failed (exit %d):\n%s\n", what, run.exitCode,
               ReadText(log).c_str());
  return false;
}

std::vector<std::string> Home(const fs::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string()};
}

// Publishes `game` into the remote folder `remote` of the server tree; the wall time.
bool Publish(const Work& work, const fs::path& game, const std::string& remote, bool deltas,
             double* seconds) {
  std::vector<std::string> argv = {
      work.publisher,    "--game", game.string(), "--out", (work.root / "server").string(),
      "--remote-folder", remote};
  if (!deltas) argv.push_back("--no-deltas");
  const fs::path log = work.logs / ("publish-" + remote + ".log");
  const ChildRun run = RunChild(argv, work.root, {}, log);
  *seconds = run.seconds;
  return Ran("publishing", run, log);
}

bool PrepareInstall(const Work& work, const testing_support::HttpServer& nginx,
                    const std::string& remote, const fs::path& install) {
  fs::create_directories(install);
  const fs::path log = work.logs / ("record-" + remote + ".log");
  if (!Ran(
          "the server record",
          RunChild({work.publisher, "server-record", "--server", nginx.Address(), "--remote-folder",
                    remote, "--pack-mode", "1", "--out", (install / "UpgradeClient.bin").string()},
                   work.root, {}, log),
          log)) {
    return false;
  }
  std::ofstream(install / "LauncherMod.ini", std::ios::binary)
      << "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n";
  fs::copy_file(work.launcher, install / "Launcher.exe", fs::copy_options::overwrite_existing);
  return true;
}

bool RunLauncher(const Work& work, const fs::path& install, const char* what, ChildRun* run) {
  const fs::path log = work.logs / (std::string(what) + ".log");
  *run = RunChild({(install / "Launcher.exe").string(), "-noreborn", "--headless"}, install,
                  Home(work.root / "home"), log);
  return Ran(what, *run, log);
}

// The bytes of the served files the requests from `from` on name.
uint64_t ServedBytes(const Work& work, const testing_support::HttpServer& nginx, size_t from,
                     size_t* requests) {
  const std::vector<std::string> lines = nginx.Requests();
  uint64_t bytes = 0;
  *requests = 0;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t start = line.find(' ') + 1;
    std::string path = line.substr(start, line.find_first_of(" ?", start) - start);
    std::string merged;
    for (char c : path) {
      if (c != '/' || merged.empty() || merged.back() != '/') merged += c;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(work.root / "server" / merged.substr(1), ec);
    if (!ec) bytes += size, ++*requests;
  }
  return bytes;
}

struct Peer {
  uint64_t bytes = 0;
  double seconds = 0;
};

// (b): the zstd program's per-file patches.
bool ZstdPatches(const Work& work, const fs::path& oldGame, const fs::path& newGame, Peer* peer) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(newGame)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), newGame);
    const fs::path old = oldGame / relative;
    std::error_code ec;
    if (fs::exists(old) && ReadText(old) == ReadText(entry.path())) continue;
    const fs::path patch = work.root / "zstd.patch";
    std::vector<std::string> argv = {"/usr/bin/zstd", "-q", "-f", "-19", "--long=27"};
    if (fs::exists(old)) argv.push_back("--patch-from=" + old.string());
    argv.insert(argv.end(), {entry.path().string(), "-o", patch.string()});
    const fs::path log = work.logs / "zstd.log";
    const ChildRun run = RunChild(argv, work.root, {}, log);
    if (!Ran("zstd", run, log)) return false;
    peer->bytes += fs::file_size(patch);
    peer->seconds += run.seconds;
  }
  return true;
}

// (c): rsync's bytes sent.
bool Rsync(const Work& work, const fs::path& oldGame, const fs::path& newGame, Peer* peer) {
  const fs::path target = work.root / "rsync-target";
  fs::copy(oldGame, target, fs::copy_options::recursive);
  const fs::path log = work.logs / "rsync.log";
  const ChildRun run = RunChild({"/usr/bin/rsync", "-az", "--no-whole-file", "--delete", "--stats",
                                 newGame.string() + "/", target.string() + "/"},
                                work.root, {}, log);
  if (!Ran("rsync", run, log)) return false;
  const std::string stats = ReadText(log);
  const size_t at = stats.find("Total bytes sent: ");
  if (at == std::string::npos) return false;
  std::string digits;
  for (size_t i = at + 18; i < stats.size() && (isdigit(stats[i]) || stats[i] == ','); ++i) {
    if (stats[i] != ',') digits += stats[i];
  }
  peer->bytes = std::stoull(digits);
  peer->seconds = run.seconds;
  return true;
}

// Every delta of the current release rebuilt on this thread: output bytes and seconds.
bool RebuildSpeed(const Work& work, const fs::path& oldGame, double* bytesOut, double* seconds) {
  const fs::path folder = work.root / "server" / "delta" / "CompressionGameData";
  std::string line = ReadText(folder / "version.txt");
  line = line.substr(line.rfind('/') + 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const fs::path dataDir = folder / line;
  patch::DeltaIndex index;
  if (!patch::ParseDeltaIndex(ReadText(dataDir / "deltaindex.txt"), &index).empty()) return false;
  for (const patch::DeltaEntry& entry : index.entries) {
    std::string name = entry.name;
    for (char& c : name) c = c == '\\' ? '/' : c;
    const std::string base = ReadText(oldGame / name);
    const size_t slash = name.rfind('/');
    const std::string served = "deltas/" + entry.baseVersion + "/" + name.substr(0, slash + 1) +
                               "_" + name.substr(slash + 1);
    const std::string delta = ReadText(dataDir / served);
    std::vector<uint8_t> out(patch::kMaxDeltaFile);
    const auto bytes = [](const std::string& s) {
      return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const auto start = std::chrono::steady_clock::now();
    // The listed size is not at hand here: the new file's is.
    const uint64_t listed = fs::file_size(work.root / "new" / name);
    const patch::DeltaStatus status = patch::ApplyDelta(bytes(base), bytes(delta), listed, out);
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != patch::DeltaStatus::kOk) {
      std::fprintf(stderr, "delta_bench: %s: %s\n", name.c_str(),
                   std::string(patch::DeltaStatusText(status)).c_str());
      return false;
    }
    *bytesOut += static_cast<double>(listed);
  }
  return true;
}

double MB(uint64_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

// The far link's rows, each against the loopback's (b) and (c) bytes.
bool FarLinkRows(const Options& options, const FarLinkInputs& inputs, uint64_t zstdBytes,
                 uint64_t rsyncBytes) {
  FarLinkUpdate scenario(inputs);
  for (const session_bench::LinkShape& shape : kFarLinks) {
    if (!options.onlyLink.empty() && options.onlyLink != shape.name) continue;
    std::printf("\nthe update over a far link, %d ms round trip, %d Mbit/s...\n", shape.roundTripMs,
                shape.rateMbit);
    std::fflush(stdout);
    FarLinkResult result;
    bool skipped = false;
    if (!scenario.Run(shape, &result, &skipped)) return false;
    if (skipped) return true;
    std::printf("  launcher, deltas          %8.2f MB fetched  %7.2f s\n", MB(result.deltas.bytes),
                result.deltas.seconds);
    std::printf("  (a) launcher, packages    %8.2f MB fetched  %7.2f s\n",
                MB(result.packages.bytes), result.packages.seconds);
    std::printf("  (c) rsync -az, daemon     %8.2f MB received %7.2f s\n", MB(result.rsync.bytes),
                result.rsync.seconds);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "  ratios (%s): bytes/(b) %.3f, bytes/(c) %.3f (%.3f of rsync's bytes on this link); "
        "time/(a) %.3f, time/(c) %.3f\n",
        shape.name, ratio(double(result.deltas.bytes), double(zstdBytes)),
        ratio(double(result.deltas.bytes), double(rsyncBytes)),
        ratio(double(result.deltas.bytes), double(result.rsync.bytes)),
        ratio(result.deltas.seconds, result.packages.seconds),
        ratio(result.deltas.seconds, result.rsync.seconds));
    std::fflush(stdout);
  }
  return true;
}

int Run(const fs::path& root, const Options& options) {
  const int divisor = options.divisor;
  Work work;
  work.root = root;
  work.logs = root / "logs";
  fs::create_directories(work.logs);
  setenv("TMPDIR", root.c_str(), 1);
  const fs::path oldGame = root / "old";
  const fs::path newGame = root / "new";
  std::printf("generating the game (old and new version)...\n");
  if (!WriteOld(oldGame, divisor) || !WriteNew(oldGame, newGame, divisor)) return 1;
  double seconds = 0;
  if (!Publish(work, oldGame, "delta", true, &seconds) ||
      !Publish(work, oldGame, "full", false, &seconds)) {
    return 1;
  }
  testing_support::HttpServer nginx;
  if (!nginx.Start(root / "server", true)) {
    std::fprintf(stderr, "delta_bench: nginx: %s\n", nginx.Error().c_str());
    return 1;
  }
  const fs::path deltaInstall = root / "install-delta";
  const fs::path fullInstall = root / "install-full";
  ChildRun run;
  if (!PrepareInstall(work, nginx, "delta", deltaInstall) ||
      !PrepareInstall(work, nginx, "full", fullInstall) ||
      !RunLauncher(work, deltaInstall, "install-delta", &run) ||
      !RunLauncher(work, fullInstall, "install-full", &run)) {
    return 1;
  }
  // The far link updates copies of the installs at the old version.
  FarLinkInputs far{root,
                    work.logs,
                    root / "server",
                    oldGame,
                    newGame,
                    root / "far-base-delta",
                    root / "far-base-full",
                    work.publisher,
                    options.tag};
  if (options.farLink) {
    fs::copy(deltaInstall, far.deltaBase, fs::copy_options::recursive);
    fs::copy(fullInstall, far.fullBase, fs::copy_options::recursive);
  }
  // The publisher reads one version's packages per second of time stamp: a new second.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double publishDeltas = 0;
  double publishFull = 0;
  if (!Publish(work, newGame, "delta", true, &publishDeltas) ||
      !Publish(work, newGame, "full", false, &publishFull)) {
    return 1;
  }
  std::printf("%s", ReadText(work.logs / "publish-delta.log").c_str());

  size_t from = nginx.Requests().size();
  ChildRun deltaRun;
  if (!RunLauncher(work, deltaInstall, "update-delta", &deltaRun)) return 1;
  size_t deltaRequests = 0;
  const uint64_t deltaBytes = ServedBytes(work, nginx, from, &deltaRequests);
  from = nginx.Requests().size();
  ChildRun fullRun;
  if (!RunLauncher(work, fullInstall, "update-full", &fullRun)) return 1;
  size_t fullRequests = 0;
  const uint64_t fullBytes = ServedBytes(work, nginx, from, &fullRequests);

  std::printf("peers: zstd --patch-from per file...\n");
  Peer zstd, rsync;
  if (!ZstdPatches(work, oldGame, newGame, &zstd) || !Rsync(work, oldGame, newGame, &rsync)) {
    return 1;
  }
  double rebuilt = 0, rebuildSeconds = 0;
  if (!RebuildSpeed(work, oldGame, &rebuilt, &rebuildSeconds)) return 1;

  std::printf("\nupdate of the generated game (%s):\n", divisor == 1 ? "full size" : "--small");
  std::printf("  launcher, deltas          %8.2f MB fetched (%zu files) %7.2f s  peak %.0f MiB\n",
              MB(deltaBytes), deltaRequests, deltaRun.seconds, deltaRun.maxRssKiB / 1024.0);
  std::printf("  (a) launcher, packages    %8.2f MB fetched (%zu files) %7.2f s  peak %.0f MiB\n",
              MB(fullBytes), fullRequests, fullRun.seconds, fullRun.maxRssKiB / 1024.0);
  std::printf("  (b) zstd --patch-from -19 %8.2f MB                   %7.2f s to make\n",
              MB(zstd.bytes), zstd.seconds);
  std::printf("  (c) rsync -az             %8.2f MB sent              %7.2f s\n", MB(rsync.bytes),
              rsync.seconds);
  std::printf("  rebuild on one core       %8.1f MB/s of output (%.1f MB)\n",
              rebuilt / 1e6 / rebuildSeconds, rebuilt / 1e6);
  std::printf("  publish with deltas %.2f s, without %.2f s (deltas: %.2f s)\n", publishDeltas,
              publishFull, publishDeltas - publishFull);
  const double toZstd = static_cast<double>(deltaBytes) / static_cast<double>(zstd.bytes);
  const double toRsync = static_cast<double>(deltaBytes) / static_cast<double>(rsync.bytes);
  const double speed = rebuilt / 1e6 / rebuildSeconds;
  std::printf(
      "Goals:  bytes/(b) %.3f (<= 1.05: %s)  bytes/(c) %.3f (<= 0.6: %s)  rebuild %.0f "
      "MB/s (>= 300: %s)  publish deltas %.1f s (<= 120%s: %s)\n",
      toZstd, toZstd <= 1.05 ? "met" : "not met", toRsync, toRsync <= 0.6 ? "met" : "not met",
      speed, speed >= 300 ? "met" : "not met", publishDeltas - publishFull,
      divisor == 1 ? "" : " at full size",
      publishDeltas - publishFull <= 120.0 / divisor ? "met" : "not met");
  std::fflush(stdout);
  if (options.farLink && !FarLinkRows(options, far, zstd.bytes, rsync.bytes)) return 1;
  return 0;
}

}  // namespace
}  // namespace delta_bench

int main(int argc, char** argv) {
  delta_bench::Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) {
      options.divisor = 10;
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      options.keep = true;
    } else if (std::strcmp(argv[i], "--far-link") == 0) {
      options.farLink = true;
    } else if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
      options.farLink = true;
      options.onlyLink = argv[++i];
    } else {
      std::fprintf(stderr, "usage: delta_bench [--small] [--keep] [--far-link] [--link NAME]\n");
      return 2;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/delta-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("delta_bench: mkdtemp");
    return 1;
  }
  const std::filesystem::path work = pattern;
  // Named after the work folder's unique part, apart from far_link_bench's namespaces.
  options.tag = "db" + work.filename().string().substr(std::strlen("delta-bench-"));
  const std::string tag = options.tag;
  if (options.keep) {
    const int rc = delta_bench::Run(work, options);
    session_bench::FarLink::RemoveLeftovers(tag);
    std::printf("work folder kept: %s\n", work.c_str());
    return rc;
  }
  return session_bench::RunGuarded(
      work, [&] { return delta_bench::Run(work, options); },
      [tag] { session_bench::FarLink::RemoveLeftovers(tag); });
}

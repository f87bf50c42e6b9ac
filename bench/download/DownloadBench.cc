// Throughput of CDownloadClient::Download against the curl command-line tool, both fetching the
// same addresses from nginx on 127.0.0.1: one 200 MB file, then 2,000 files of 1 to 100 KB
// (about 100 MB) one after the other. The tool runs once per round, fetching every address of
// the round in that one process (a "-K" list, no --parallel). Our client posts its
// notifications to a console host whose queue a second thread drains, and writes its report
// line per file, as in a session. Ends with a summary in MB/s and the ratio ours / tool.
//
// The data is generated under /tmp and deleted at the end. Outputs go to a memory folder
// (/dev/shm) when there is one, so that disk write-back of other work does not set the pace.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/LauncherMod.h"
#include "core/TextCodec.h"
#include "patch/CDownloadClient.h"
#include "patch/ConsoleHost.h"
#include "patch/DownloadAddress.h"
#include "tests/support/HttpServer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBigSize = 200'000'000;
constexpr int kSmallCount = 2000;
constexpr const char* kCurl = "/usr/bin/curl";

struct Data {
  fs::path folder;  // the served tree, under /tmp
  fs::path work;    // working folder: outputs, report, the tool's list
  testing_support::HttpServer server;
  std::vector<std::string> smallNames;
  uint64_t smallBytes = 0;
};

Data* g_data = nullptr;

struct Totals {
  uint64_t bytes = 0;
  double seconds = 0;
  double cpuSeconds = 0;  // this process's threads, or the tool's process
};
std::map<std::string, Totals> g_totals;

void Generate(Data& data) {
  const fs::path served = data.folder / "release" / "1.0.0.1";
  fs::create_directories(served / "small");
  fs::create_directories(data.work / "out" / "small");
  std::vector<char> block(1 << 20);
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 33;
  };
  for (char& c : block) c = static_cast<char>(next());
  {
    std::ofstream big(served / "big.dat", std::ios::binary);
    for (size_t written = 0; written < kBigSize; written += block.size()) {
      block[written / block.size() % block.size()] ^= 0x5A;  // no two blocks alike
      big.write(block.data(), std::streamsize(std::min(block.size(), kBigSize - written)));
    }
  }
  for (int i = 0; i < kSmallCount; ++i) {
    const size_t size = 1024 + next() % (99 * 1024 + 1);
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    data.smallNames.emplace_back(name);
    std::ofstream(served / "small" / name, std::ios::binary)
        .write(block.data() + next() % (block.size() - size), std::streamsize(size));
    data.smallBytes += size;
  }
}

// What the client requests for `remote`, so the tool fetches the very same addresses.
std::string Address(const std::string& remote) {
  const std::u16string address = patch::AppendTimeQuery(
      patch::BuildAddress(patch::Scheme::kHttp, core::ToWide(g_data->server.Address()), u"release",
                          u"/1.0.0.1", core::ToWide(remote)),
      platform::LocalCalendar(platform::Now()));
  std::string request;
  patch::ToRequestAddress(address, &request);
  return request;
}

// The client with its session around it: host, drain thread, settings and stop flag.
class Session {
 public:
  Session() : m_null(std::fopen("/dev/null", "w")), m_host(m_null) {
    m_settings.connectMode = 1;
    m_client.SetServer(core::ToWide(g_data->server.Address()), u"release");
    m_client.SetVersionDir(u"/1.0.0.1");
    m_client.SetupCurl();
    // The receiver applies what arrived once per frame (60 per second), as a window does.
    m_drain = std::thread([this] {
      while (!m_done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        m_host.Pump(std::chrono::milliseconds(0));
      }
    });
  }
  ~Session() {
    m_done = true;
    m_drain.join();
    std::fclose(m_null);
  }
  bool Download(const std::string& remote, const std::string& local) {
    const std::u16string name = core::ToWide(remote);
    return m_client.Download(name, name, core::ToWide(local), 0);
  }

 private:
  std::FILE* m_null;
  patch::ConsoleHost m_host;
  std::atomic<bool> m_stop{false};
  app::LauncherModSettings m_settings = app::DefaultLauncherMod();
  patch::CDownloadClient m_client{m_stop, m_host, m_settings};
  std::atomic<bool> m_done{false};
  std::thread m_drain;
};

double Seconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage);
}

// CPU time of the last tool run.
double g_toolCpuSeconds = 0;

// Runs the tool over a "-K" list of address and output pairs; true when it succeeded.
bool RunCurlTool(const std::vector<std::pair<std::string, std::string>>& fetches) {
  const std::string list = (g_data->work / "curl-list.txt").string();
  {
    std::ofstream out(list);
    for (const auto& [url, output] : fetches) {
      out << "url = \"" << url << "\"\noutput = \"" << output << "\"\n";
    }
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execl(kCurl, kCurl, "-s", "-K", list.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  const bool ended = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
  g_toolCpuSeconds = Seconds(usage);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename Body>
void Measure(benchmark::State& state, const std::string& key, uint64_t bytes, Body body) {
  const bool tool = key.ends_with("/tool");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    if (!body()) {
      state.SkipWithError("transfer failed");
      return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    g_totals[key].bytes += bytes;
    g_totals[key].seconds += seconds;
    g_totals[key].cpuSeconds += tool ? g_toolCpuSeconds : ProcessCpuSeconds() - cpuStart;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BigFileClient(benchmark::State& state) {
  Session session;
  Measure(state, "big/client", kBigSize,
          [&] { return session.Download("big.dat", "out/big.dat"); });
}

void BigFileTool(benchmark::State& state) {
  Measure(state, "big/tool", kBigSize, [] {
    return RunCurlTool({{Address("big.dat"), "out/big.dat"}});
  });
}

void SmallFilesClient(benchmark::State& state, const char* key) {
  Session session;
  Measure(state, key, g_data->smallBytes, [&] {
    for (const std::string& name : g_data->smallNames) {
      if (!session.Download("small/" + name, "out/small/" + name)) return false;
    }
    return true;
  });
}

void SmallFilesTool(benchmark::State& state, const char* key) {
  std::vector<std::pair<std::string, std::string>> fetches;
  for (const std::string& name : g_data->smallNames) {
    fetches.emplace_back(Address("small/" + name), "out/small/" + name);
  }
  Measure(state, key, g_data->smallBytes, [&] { return RunCurlTool(fetches); });
}

void PrintSummary() {
  std::printf(
      "\nSummary: throughput in MB/s (10^6 bytes per second) of wall time, and of CPU time\n"
      "(our process's threads against the tool's process):\n");
  for (const char* kind : {"big", "small"}) {
    const Totals client = g_totals[std::string(kind) + "/client"];
    const Totals tool = g_totals[std::string(kind) + "/tool"];
    if (client.seconds <= 0 || tool.seconds <= 0) continue;
    const double ours = client.bytes / client.seconds / 1e6;
    const double theirs = tool.bytes / tool.seconds / 1e6;
    const double oursCpu = client.bytes / client.cpuSeconds / 1e6;
    const double theirsCpu = tool.bytes / tool.cpuSeconds / 1e6;
    std::printf(
        "  %-6s wall: Download %7.1f  curl tool %7.1f  ratio %.2f   "
        "cpu: Download %7.1f  curl tool %7.1f  ratio %.2f\n",
        kind, ours, theirs, ours / theirs, oursCpu, theirsCpu, oursCpu / theirsCpu);
  }
}

fs::path MakeFolder(const fs::path& parent) {
  std::string pattern = (parent / "download-bench-XXXXXX").string();
  return mkdtemp(pattern.data()) == nullptr ? fs::path() : fs::path(pattern);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Data data;
  data.folder = MakeFolder(fs::temp_directory_path());
  data.work = MakeFolder(fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path());
  if (data.folder.empty() || data.work.empty()) return 1;
  g_data = &data;
  Generate(data);
  int result = 0;
  if (data.server.Start(data.folder, false)) {
    // Outputs and the error report go to the working folder, as in a session.
    const fs::path previous = fs::current_path();
    fs::current_path(data.work);
    // One untimed round creates the outputs and fills the page cache; then alternating rounds,
    // so both sides see the same machine.
    benchmark::RegisterBenchmark("Warmup/Download", SmallFilesClient, "warmup")->Iterations(1);
    benchmark::RegisterBenchmark("Warmup/CurlTool", SmallFilesTool, "warmup")->Iterations(1);
    for (int round = 0; round < 3; ++round) {
      benchmark::RegisterBenchmark("BigFile/Download", BigFileClient)
          ->Iterations(2)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BigFile/CurlTool", BigFileTool)
          ->Iterations(2)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    for (int round = 0; round < 3; ++round) {
      benchmark::RegisterBenchmark("SmallFiles/Download", SmallFilesClient, "small/client")
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("SmallFiles/CurlTool", SmallFilesTool, "small/tool")
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    fs::current_path(previous);
  } else {
    std::fprintf(stderr, "nginx: %s\n", data.server.Error().c_str());
    result = 1;
  }
  g_data = nullptr;
  std::error_code ignored;
  fs::remove_all(data.folder, ignored);
  fs::remove_all(data.work, ignored);
  return result;
}

// The pack archive on a generated pack of 20,000 entries (8 bytes to 6 MB each, about 500 MB,
// half random bytes and half text): index load time, the structural checks beside it, lookups
// per second, FileAdd throughput, and the pack check beside its limit, a plain sequential read
// of the split files with CRC-32C. Both read the split files from the page cache. Ends with a
// summary and the ratio of the pack check to its limit (goal: 0.7 or more).
//
// The pack is generated once into $TMPDIR/pack-bench (default /tmp) and reused while its
// marker file says it is complete; delete the folder to make it again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "pack/codec/StreamCodec.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 20000;
constexpr int kBigEvery = 200;  // every 200th entry is 1 to 6 MB, the rest 8 bytes to 64 KiB
constexpr const char* kMarkerText = "pack-bench v2 20000\n";
constexpr int kAddFiles = 2000;  // the first entries, about 50 MB, for FileAdd

fs::path BenchRoot() {
  const char* base = getenv("TMPDIR");
  return fs::path(base && *base ? base : "/tmp") / "pack-bench";
}

uint32_t EntrySize(int i) {
  std::mt19937 random(static_cast<uint32_t>(i) * 2654435761u);
  if (i % kBigEvery == 0) return (1u << 20) + random() % (5u << 20);
  const double exponent = std::uniform_real_distribution<double>(3, 16)(random);
  return static_cast<uint32_t>(std::exp2(exponent));
}

// Half the entries, small and big alike, are text that compresses about threefold; the
// others random bytes.
bool IsText(int i) {
  return i % kBigEvery == 0 ? (i / kBigEvery) % 2 == 1 : i % 2 == 1;
}

std::string EntryBytes(int i) {
  static constexpr std::string_view kWords[] = {
      "texture ", "mesh ",  "bone ", "anim ",      "sound ",   "quest ",  "npc ",    "item ",
      "=",        "0.5 ",   "1024 ", "true\n",     "false\n",  "[node] ", "\t",      "{\n",
      "}\n",      "alpha ", "beta ", "moonridge ", "corvane ", "lod2 ",   "shader ", "uv "};
  const uint32_t size = EntrySize(i);
  std::mt19937_64 random(static_cast<uint64_t>(i) + 1);
  std::string bytes;
  bytes.reserve(size + 16);
  if (!IsText(i)) {
    while (bytes.size() < size) {
      const uint64_t word = random();
      bytes.append(reinterpret_cast<const char*>(&word), 8);
    }
  } else {
    while (bytes.size() < size) bytes += kWords[random() % std::size(kWords)];
  }
  bytes.resize(size);
  return bytes;
}

std::string EntryPath(int i) {
  char path[96];
  std::snprintf(path, sizeof path, "data\\dir%02d\\sub%d\\file%05d.%s", i % 37, i % 5, i,
                IsText(i) ? "xml" : "dds");
  return path;
}

// The same path as a caller might spell it.
std::u16string EntryRequest(int i) {
  char path[96];
  std::snprintf(path, sizeof path, "Data/Dir%02d/SUB%d/File%05d.%s", i % 37, i % 5, i,
                IsText(i) ? "Xml" : "DDS");
  return core::ToWide(path);
}

// Runs with `folder` as the working folder, as the launcher runs in the game folder.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::create_directories(folder / "pkg");
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

bool AddEntry(pack::PackCtrl& ctrl, int i, const std::string& bytes) {
  return ctrl.FileAdd(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), core::ToWide(EntryPath(i)).c_str(),
                      1700000000);
}

// A fresh pack: the index holds only its header.
void NewPack(pack::PackCtrl& ctrl) {
  fs::remove_all("pkg");
  fs::create_directories("pkg");
  ctrl.PackOpen();
  ctrl.SetFastCompression(true);  // as the launcher stores files
  ctrl.IndexSave();
}

fs::path GamePack() {
  const fs::path game = BenchRoot() / "game";
  const fs::path marker = game / "complete";
  std::string text;
  if (platform::ReadFileBytes(marker.string(), &text, 64) && text == kMarkerText) return game;
  std::fprintf(stderr, "generating the pack in %s ...\n", game.string().c_str());
  fs::remove_all(game);
  InFolder in(game);
  pack::PackCtrl ctrl;
  NewPack(ctrl);
  for (int i = 0; i < kEntries; ++i) {
    if (!AddEntry(ctrl, i, EntryBytes(i))) {
      std::fprintf(stderr, "FileAdd failed at entry %d\n", i);
      std::abort();
    }
  }
  platform::File file = platform::File::Open(marker.string(), platform::File::Mode::kWrite);
  file.WriteAll(kMarkerText, std::strlen(kMarkerText));
  return game;
}

uint64_t SplitBytes(const fs::path& game) {
  uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(game / "pkg")) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 10 && name.rfind("pkg", 0) == 0) total += entry.file_size();
  }
  return total;
}

uint64_t UnpackedBytes() {
  uint64_t total = 0;
  for (int i = 0; i < kEntries; ++i) total += EntrySize(i);
  return total;
}

void IndexLoad(benchmark::State& state, fs::path game) {
  InFolder in(game);
  pack::PackCtrl ctrl;
  for (auto _ : state) benchmark::DoNotOptimize(ctrl.PackOpen());
  state.counters["entries"] = ctrl.Entries().Count();
}

// The structural checks a session's start runs on the loaded index: sizes only.
void StructureFaults(benchmark::State& state, fs::path game) {
  InFolder in(game);
  pack::PackCtrl ctrl;
  ctrl.PackOpen();
  for (auto _ : state) {
    if (!ctrl.StructureFaults().empty()) state.SkipWithError("the generated pack has faults");
  }
}

void FileFind(benchmark::State& state, fs::path game) {
  InFolder in(game);
  pack::PackCtrl ctrl;
  ctrl.PackOpen();
  std::vector<std::u16string> requests;
  for (int i = 0; i < kEntries; i += 7) requests.push_back(EntryRequest(i));
  requests.push_back(u"data/missing/file.dds");
  size_t next = 0;
  for (auto _ : state) {
    if (ctrl.FileFind(requests[next].c_str()) == nullptr && next + 1 != requests.size()) {
      state.SkipWithError("lookup missed");
      break;
    }
    next = next + 1 == requests.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void FileAdd(benchmark::State& state) {
  InFolder in(BenchRoot() / "add");
  std::vector<std::string> files;
  uint64_t bytes = 0;
  for (int i = 0; i < kAddFiles; ++i) {
    files.push_back(EntryBytes(i));
    bytes += files.back().size();
  }
  for (auto _ : state) {
    state.PauseTiming();
    pack::PackCtrl ctrl;
    NewPack(ctrl);
    state.ResumeTiming();
    for (int i = 0; i < kAddFiles; ++i) {
      if (!AddEntry(ctrl, i, files[i])) state.SkipWithError("FileAdd failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

std::vector<std::string> SplitFiles(const fs::path& game) {
  std::vector<std::string> splits;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "pkg%03d.pkg", n);
    if (!fs::exists(game / "pkg" / name)) return splits;
    splits.push_back((game / "pkg" / name).string());
  }
}

// Drops the split files from the page cache, so that the next pass reads them from the disk.
void Evict(const std::vector<std::string>& splits) {
  for (const std::string& split : splits) {
    platform::File file = platform::File::Open(split, platform::File::Mode::kRead);
    file.Sync();
    posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_DONTNEED);
  }
}

enum class Cache { kWarm, kCold };

void PackCheck(benchmark::State& state, fs::path game, Cache cache) {
  InFolder in(game);
  const std::vector<std::string> splits = SplitFiles(game);
  pack::PackCtrl ctrl;
  ctrl.PackOpen();
  const int32_t before = ctrl.Entries().Count();
  for (auto _ : state) {
    if (cache == Cache::kCold) {
      state.PauseTiming();
      Evict(splits);
      state.ResumeTiming();
    }
    ctrl.PackCheck();
  }
  if (ctrl.Entries().Count() != before) state.SkipWithError("the check removed entries");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SplitBytes(game)));
  state.counters["unpacked"] = benchmark::Counter(
      static_cast<double>(UnpackedBytes()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// The limit of the pack check: every split file read front to back, checksummed.
void SequentialReadCrc(benchmark::State& state, fs::path game, Cache cache) {
  const std::vector<std::string> splits = SplitFiles(game);
  const core::CCrc32 crc;
  for (auto _ : state) {
    if (cache == Cache::kCold) {
      state.PauseTiming();
      Evict(splits);
      state.ResumeTiming();
    }
    for (const std::string& split : splits) {
      uint32_t value = 0;
      crc.Crc32cFile(split, &value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SplitBytes(game)));
}

// What one thread can do at most without the pack's files: every entry's stream, already in
// memory, decompressed and checksummed. The pack check's ceiling on one core.
void DecodeInMemory(benchmark::State& state, fs::path game) {
  InFolder in(game);
  pack::PackCtrl ctrl;
  ctrl.PackOpen();
  std::vector<std::string> splits;
  for (const std::string& split : SplitFiles(game)) {
    splits.emplace_back();
    platform::ReadFileBytes(split, &splits.back(), SIZE_MAX);
  }
  const core::CCrc32 crc;
  std::vector<uint8_t> out(8 << 20);
  for (auto _ : state) {
    for (const pack::PkgFileInfo* e : ctrl.Entries()) {
      const auto* stream = reinterpret_cast<const uint8_t*>(splits[e->splitNo - 1].data());
      size_t produced = out.size();
      pack::StreamDecompress(out.data(), &produced, stream + e->dataOffset, e->storedSize);
      if (crc.Crc32cBuffer(out.data(), produced) != e->crc) state.SkipWithError("bad entry");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SplitBytes(game)));
}

// Prints as usual and keeps each benchmark's rates and times for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      Result& r = m_results[run.benchmark_name()];
      r.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
    }
  }
  // Results are found by the start of their name ("pack/FileAdd" for "pack/FileAdd/...").
  double Counter(const std::string& benchmark, const std::string& counter) const {
    const auto found = Find(benchmark);
    if (found == m_results.end()) return 0;
    const auto value = found->second.counters.find(counter);
    return value == found->second.counters.end() ? 0 : value->second;
  }
  double Seconds(const std::string& benchmark) const {
    const auto found = Find(benchmark);
    return found == m_results.end() ? 0 : found->second.seconds;
  }

 private:
  struct Result {
    double seconds = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Result>::const_iterator Find(const std::string& prefix) const {
    const auto found = m_results.lower_bound(prefix);
    return found != m_results.end() && found->first.rfind(prefix, 0) == 0 ? found : m_results.end();
  }
  std::map<std::string, Result> m_results;
};

void PrintSummary(const SummaryReporter& r, const fs::path& game) {
  std::printf("\npack of %d entries: %.0f MB stored, %.0f MB unpacked (MB = 10^6 bytes)\n",
              kEntries, static_cast<double>(SplitBytes(game)) / 1e6,
              static_cast<double>(UnpackedBytes()) / 1e6);
  std::printf("IndexLoad          %8.1f ms\n", r.Seconds("pack/IndexLoad") * 1e3);
  const double structure = r.Seconds("pack/StructureFaults");
  std::printf("StructureFaults    %8.2f ms (%.2f of IndexLoad)\n", structure * 1e3,
              r.Seconds("pack/IndexLoad") > 0 ? structure / r.Seconds("pack/IndexLoad") : 0);
  std::printf("FileFind           %8.2f M lookups/s\n",
              r.Counter("pack/FileFind", "items_per_second") / 1e6);
  std::printf("FileAdd            %8.1f MB/s (level 1)\n",
              r.Counter("pack/FileAdd", "bytes_per_second") / 1e6);
  std::printf("%-18s %12s %12s %12s %12s\n", "split files", "PackCheck", "(unpacked)", "read+CRC",
              "ratio");
  for (const char* cache : {"warm", "cold"}) {
    const std::string suffix = std::string("/") + cache;
    const double check = r.Counter("pack/PackCheck" + suffix, "bytes_per_second") / 1e6;
    const double limit = r.Counter("pack/SequentialReadCrc" + suffix, "bytes_per_second") / 1e6;
    std::printf("%-18s %7.1f MB/s %7.1f MB/s %7.1f MB/s %12.2f\n",
                (std::string(cache) + " cache").c_str(), check,
                r.Counter("pack/PackCheck" + suffix, "unpacked") / 1e6, limit,
                limit > 0 ? check / limit : 0);
  }
  std::printf("in-memory decode + CRC-32C (one core, no files): %.1f MB/s stored\n",
              r.Counter("pack/DecodeInMemory", "bytes_per_second") / 1e6);
  std::printf("goal: PackCheck / read+CRC >= 0.70\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path game = GamePack();
  benchmark::RegisterBenchmark("pack/IndexLoad", IndexLoad, game)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pack/StructureFaults", StructureFaults, game)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pack/FileFind", FileFind, game);
  benchmark::RegisterBenchmark("pack/FileAdd", FileAdd)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("pack/DecodeInMemory", DecodeInMemory, game)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  // Warm passes are CPU-bound and timed by CPU time, which other load on the machine disturbs
  // least; cold passes wait for the disk and are timed by the clock.
  for (const auto& [name, cache] : {std::pair{"warm", Cache::kWarm}, {"cold", Cache::kCold}}) {
    const bool cold = cache == Cache::kCold;
    auto* limit = benchmark::RegisterBenchmark(
        ("pack/SequentialReadCrc/" + std::string(name)).c_str(), SequentialReadCrc, game, cache);
    auto* check = benchmark::RegisterBenchmark(("pack/PackCheck/" + std::string(name)).c_str(),
                                               PackCheck, game, cache);
    limit->Unit(benchmark::kMillisecond)->Iterations(cold ? 3 : 10);
    check->Unit(benchmark::kMillisecond)->Iterations(3);
    if (cold) {
      limit->UseRealTime();
      check->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter, game);
  return 0;
}

// Compares our stored stream codec with zlib and libdeflate on one corpus, in one run: speed
// (MB/s of uncompressed data) of level 1 and level 9 compression and of decompressing each
// codec's own level 1 and level 9 streams, and the compressed sizes, each also as a ratio of
// ours to the peer's. Every file is one stream, as in the pack.
//
// usage: codec_benchmark [--corpus=DIR] [benchmark flags]   (or CODEC_CORPUS=DIR)
// Build the corpus with scripts/make-codec-corpus.sh. Each benchmark runs a few repetitions,
// interleaved at random with the others; the table uses the fastest (CPU time), which is the
// least disturbed by other processes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/codec/Peers.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Corpus {
  std::vector<Bytes> files;
  size_t totalBytes = 0;
  size_t largest = 0;
};

bool LoadCorpus(const std::string& dir, Corpus& corpus) {
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) paths.push_back(it->path());
  }
  if (ec || paths.empty()) return false;
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return false;
    Bytes data(std::filesystem::file_size(p));
    const size_t got = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    if (got != data.size()) return false;
    corpus.totalBytes += data.size();
    corpus.largest = std::max(corpus.largest, data.size());
    corpus.files.push_back(std::move(data));
  }
  return true;
}

constexpr int kLevels[] = {1, 9};

struct Subject {
  std::unique_ptr<bench::Codec> codec;
  std::map<int, std::vector<Bytes>> streams;  // per level, one per corpus file
  std::map<int, size_t> compressedBytes;
};

Corpus g_corpus;
std::vector<Subject> g_subjects;
// Fastest MB/s per benchmark name, over the repetitions.
std::map<std::string, double> g_best;

// Compresses the corpus once per level, checks that each stream decodes to its file.
bool Prepare(Subject& s) {
  Bytes out(s.codec->Bound(g_corpus.largest));
  Bytes back(g_corpus.largest);
  for (int level : kLevels) {
    size_t total = 0;
    for (const Bytes& file : g_corpus.files) {
      size_t len = out.size();
      if (!s.codec->Compress(file.data(), file.size(), out.data(), &len, level)) return false;
      size_t backLen = file.size();
      if (!s.codec->Decompress(out.data(), len, back.data(), &backLen) || backLen != file.size() ||
          !std::equal(file.begin(), file.end(), back.begin())) {
        return false;
      }
      s.streams[level].emplace_back(out.begin(), out.begin() + static_cast<ptrdiff_t>(len));
      total += len;
    }
    s.compressedBytes[level] = total;
  }
  return true;
}

void Compress(benchmark::State& state, Subject* s, int level) {
  Bytes out(s->codec->Bound(g_corpus.largest));
  for (auto _ : state) {
    for (const Bytes& file : g_corpus.files) {
      size_t len = out.size();
      if (!s->codec->Compress(file.data(), file.size(), out.data(), &len, level)) {
        state.SkipWithError("compression failed");
        return;
      }
      benchmark::DoNotOptimize(len);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_corpus.totalBytes));
}

void Decompress(benchmark::State& state, Subject* s, int level) {
  Bytes out(g_corpus.largest);
  const auto& streams = s->streams[level];
  for (auto _ : state) {
    for (size_t i = 0; i < streams.size(); ++i) {
      size_t len = g_corpus.files[i].size();
      if (!s->codec->Decompress(streams[i].data(), streams[i].size(), out.data(), &len)) {
        state.SkipWithError("decompression failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_corpus.totalBytes));
}

class BestRunReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double mbps = static_cast<double>(g_corpus.totalBytes) *
                          static_cast<double>(run.iterations) / run.cpu_accumulated_time / 1e6;
      double& best = g_best[run.run_name.function_name];
      best = std::max(best, mbps);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Key(const std::string& codec, const std::string& what) {
  return codec + "/" + what;
}

void PrintRow(const char* label, double ours, double zlib, double libdeflate, const char* unit) {
  std::printf("%-22s %10.2f %10.2f %10.2f %s %9.3f %11.3f\n", label, ours, zlib, libdeflate, unit,
              zlib > 0 ? ours / zlib : 0.0, libdeflate > 0 ? ours / libdeflate : 0.0);
}

void PrintTable() {
  std::printf("\nCorpus: %zu files, %.1f MB\n", g_corpus.files.size(), g_corpus.totalBytes / 1e6);
  std::printf("%-22s %10s %10s %10s %4s %9s %11s\n", "", "ours", "zlib", "libdeflate", "",
              "ours/zlib", "ours/libdef");
  const char* names[] = {"ours", "zlib", "libdeflate"};
  auto speed = [](const char* codec, const std::string& what) { return g_best[Key(codec, what)]; };
  struct Line {
    const char* label;
    std::string what;
  } lines[] = {{"compress -1", "compress1"},
               {"compress -9", "compress9"},
               {"decompress -1 streams", "decompress1"},
               {"decompress -9 streams", "decompress9"}};
  for (const Line& l : lines) {
    PrintRow(l.label, speed(names[0], l.what), speed(names[1], l.what), speed(names[2], l.what),
             "MB/s");
  }
  for (const Line& l : {lines[2], lines[3]}) {
    const double pieces = speed("ours-pieces", l.what);
    std::printf("%-22s %10.0f MB/s in pieces: %.2f of whole, %.2f of zlib\n", l.label, pieces,
                pieces / speed(names[0], l.what), pieces / speed(names[1], l.what));
  }
  for (int level : kLevels) {
    double pct[3];
    for (int i = 0; i < 3; ++i) {
      pct[i] = 100.0 * static_cast<double>(g_subjects[i].compressedBytes[level]) /
               static_cast<double>(g_corpus.totalBytes);
    }
    char label[32];
    std::snprintf(label, sizeof label, "size -%d (%% of input)", level);
    PrintRow(label, pct[0], pct[1], pct[2], "   %");
  }
  for (int level : kLevels) {
    std::printf("compressed bytes -%d:   ours %zu  zlib %zu  libdeflate %zu\n", level,
                g_subjects[0].compressedBytes[level], g_subjects[1].compressedBytes[level],
                g_subjects[2].compressedBytes[level]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of all benchmarks run in random order, so that a busy spell of the machine does
  // not fall on one codec only (a later flag on the command line overrides this).
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  std::string dir = std::getenv("CODEC_CORPUS") != nullptr ? std::getenv("CODEC_CORPUS") : "";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) dir = argv[i] + 9;
  }
  if (dir.empty() || !LoadCorpus(dir, g_corpus)) {
    std::fprintf(stderr,
                 "codec_benchmark: no corpus; pass --corpus=DIR or set CODEC_CORPUS "
                 "(build one with scripts/make-codec-corpus.sh DIR)\n");
    return 1;
  }
  g_subjects.push_back({bench::MakeOurCodec(), {}, {}});
  g_subjects.push_back({bench::MakeZlibCodec(), {}, {}});
  g_subjects.push_back({bench::MakeLibdeflateCodec(), {}, {}});
  // Decoding only: its streams are ours.
  g_subjects.push_back({bench::MakeOurPieceCodec(), {}, {}});
  for (Subject& s : g_subjects) {
    if (!Prepare(s)) {
      std::fprintf(stderr, "codec_benchmark: %s failed to round-trip the corpus\n",
                   s.codec->Name().c_str());
      return 1;
    }
  }
  for (Subject& s : g_subjects) {
    const std::string name = s.codec->Name();
    for (int level : kLevels) {
      const std::string n = std::to_string(level);
      if (name != "ours-pieces") {
        benchmark::RegisterBenchmark(Key(name, "compress" + n).c_str(), Compress, &s, level)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
      }
      benchmark::RegisterBenchmark(Key(name, "decompress" + n).c_str(), Decompress, &s, level)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3)
          ->Repetitions(5);
    }
  }
  BestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable();
  return 0;
}

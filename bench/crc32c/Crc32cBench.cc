// CRC-32C throughput of each path on a 64 MiB and a 256 KiB buffer, beside the plain memory
// read bandwidth of the same buffer, and the two ways of checksumming an 84 MB file (read whole
// into a fresh buffer, or streamed through CCrc32::Crc32cFile). Ends with a summary in GB/s
// (10^9 bytes per second) and the ratio of the chosen path to slicing-by-eight.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <nmmintrin.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/CCrc32.h"
#include "core/crc32c/Crc32c.h"
#include "platform/File.h"

namespace {

// Also the length of the shared buffer, so no benchmark may ask for a larger size. MemoryRead
// needs sizes that are multiples of 64 bytes, as both of these are.
constexpr size_t kLarge = 64 << 20;
constexpr size_t kSmall = 256 << 10;
constexpr size_t kFileSize = 84'000'000;

// Filled on the first call and only read afterwards. The fixed seed gives every run the same
// bytes.
const uint8_t* Buffer() {
  static const std::vector<uint64_t> words = [] {
    std::vector<uint64_t> w(kLarge / 8);
    std::mt19937_64 random(7);
    for (uint64_t& word : w) word = random();
    return w;
  }();
  return reinterpret_cast<const uint8_t*>(words.data());
}

std::string SizeName(size_t size) {
  // 67,108,864 becomes "64MiB" and 262,144 becomes "256KiB". The text is part of the benchmark
  // names, and PrintSummary rebuilds those names with it to find the results.
  return size >= (1 << 20) ? std::to_string(size >> 20) + "MiB"
                           : std::to_string(size >> 10) + "KiB";
}

// Sums the buffer as 64-bit words in four independent SSE2 accumulators, so the loads, not the
// additions, set the pace.
void MemoryRead(benchmark::State& state, size_t size) {
  const auto* vectors = reinterpret_cast<const __m128i*>(Buffer());
  for (auto _ : state) {
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    // Each round takes four 16-byte vectors and there is no tail loop: 256 KiB is 16,384 vectors,
    // or 4,096 rounds.
    for (size_t i = 0; i < size / 16; i += 4) {
      a = _mm_add_epi64(a, _mm_loadu_si128(vectors + i));
      b = _mm_add_epi64(b, _mm_loadu_si128(vectors + i + 1));
      c = _mm_add_epi64(c, _mm_loadu_si128(vectors + i + 2));
      d = _mm_add_epi64(d, _mm_loadu_si128(vectors + i + 3));
    }
    // Joining all four sums into the value that is kept stops the compiler from dropping any of
    // the loads.
    const __m128i total = _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d));
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void Crc(benchmark::State& state, core::crc32c::ExtendFunction extend, size_t size) {
  for (auto _ : state) benchmark::DoNotOptimize(extend(0, Buffer(), size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// One dependent chain of crc32 instructions: what the interleaved stripes are measured against.
__attribute__((target("sse4.2"))) uint32_t OneHardwareStream(uint32_t crc, const uint8_t* data,
                                                             size_t size) {
  // The CRC is kept inverted while it runs and inverted back at the end, so a crc of 0 starts from
  // 0xFFFFFFFF and a returned value can be passed in again to continue.
  uint64_t state = ~crc;
  for (; size >= 8; size -= 8, data += 8) {
    // Copying through memcpy allows data at any alignment.
    uint64_t word;
    std::memcpy(&word, data, 8);
    state = _mm_crc32_u64(state, word);
  }
  // Takes the last 0 to 7 bytes: a size of 13 is one word and then five single bytes.
  for (; size > 0; --size) state = _mm_crc32_u8(static_cast<uint32_t>(state), *data++);
  return ~static_cast<uint32_t>(state);
}

// An 84 MB file of random bytes in a fresh temporary folder, removed at exit.
class TempFile {
 public:
  // When no folder can be made, the path stays empty, and main then leaves out the file
  // benchmarks.
  TempFile() {
    const char* base = getenv("TMPDIR");
    m_dir = std::string(base && *base ? base : "/tmp") + "/crc32c_benchXXXXXX";
    // mkdtemp replaces the six X characters in place, so m_dir holds the real folder name from
    // here on.
    if (!mkdtemp(m_dir.data())) return;
    m_path = m_dir + "/data.bin";
    platform::File file = platform::File::Open(m_path, platform::File::Mode::kWrite);
    std::vector<uint8_t> chunk(1 << 20);
    std::mt19937_64 random(11);
    // 84,000,000 bytes are 80 full chunks of 1 MiB and a last one cut to 113,920 bytes.
    for (size_t written = 0; written < kFileSize; written += chunk.size()) {
      for (uint8_t& b : chunk) b = static_cast<uint8_t>(random());
      file.WriteAll(chunk.data(), std::min(chunk.size(), kFileSize - written));
    }
  }
  ~TempFile() {
    // The file has to go first, since rmdir removes only empty folders.
    unlink(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_dir;
  std::string m_path;
};

// The alternative to streaming: the whole file read into a buffer allocated for it.
uint32_t CrcOfFileInFreshBuffer(const std::string& path) {
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  const int64_t size = file.Size();
  // Plain new[] leaves the bytes unset, so no time goes into zeroing them. The allocation itself
  // is repeated in every iteration and is part of what is measured.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(size)]);
  const int64_t got = file.Read(buffer.get(), static_cast<size_t>(size));
  return core::crc32c::Extend(0, buffer.get(), static_cast<size_t>(got));
}

void FileFreshBuffer(benchmark::State& state, const TempFile* file) {
  for (auto _ : state) benchmark::DoNotOptimize(CrcOfFileInFreshBuffer(file->Path()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void FileStreamed(benchmark::State& state, const TempFile* file) {
  // Built before the loop, so its construction is not timed.
  const core::CCrc32 crc;
  for (auto _ : state) {
    uint32_t value = 0;
    if (crc.Crc32cFile(file->Path(), &value) != core::CCrc32::kFileOk) state.SkipWithError("read");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Prints as usual and keeps each benchmark's bytes per second for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Colours are used only when the output is a terminal, so redirected output holds no escape
  // codes.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The library derives this counter from SetBytesProcessed, so a benchmark that does not call
      // it would be missing from the summary. If a name is reported more than once, the last rate
      // stays.
      const auto rate = run.counters.find("bytes_per_second");
      if (!run.error_occurred && rate != run.counters.end()) {
        m_gbps[run.benchmark_name()] = rate->second.value / 1e9;
      }
    }
  }
  double Gbps(const std::string& name) const {
    const auto found = m_gbps.find(name);
    // A benchmark that was filtered out, failed or never registered shows as 0 in the summary.
    return found == m_gbps.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> m_gbps;
};

void PrintSummary(const SummaryReporter& reporter, const char* chosen) {
  std::printf(
      "\nGB/s (10^9 bytes/s)  memory-read  chosen(%s)  one-stream  slicing-by-8  bytewise"
      "  chosen/slicing  goal\n",
      chosen);
  // The name prefixes here must match those registered in main, or the column silently shows 0.
  for (size_t size : {kLarge, kSmall}) {
    const std::string s = SizeName(size);
    const double fast = reporter.Gbps("crc32c/chosen/" + s);
    const double slicing = reporter.Gbps("crc32c/slicing-by-8/" + s);
    // With 20 GB/s for the chosen path and 2.5 for slicing the ratio prints as 8.0x; without a
    // slicing result it prints 0 instead of dividing by zero. The goal column is only text:
    // nothing compares the ratio with it.
    std::printf("%-20s %11.2f %14.2f %11.2f %13.2f %9.2f %15.1fx %5s\n", s.c_str(),
                reporter.Gbps("memory-read/" + s), fast, reporter.Gbps("crc32c/one-stream/" + s),
                slicing, reporter.Gbps("crc32c/bytewise/" + s), slicing > 0 ? fast / slicing : 0,
                size == kLarge ? ">=5x" : ">=8x");
  }
  std::printf("84 MB file: fresh buffer %.2f GB/s, streamed %.2f GB/s\n",
              reporter.Gbps("file/fresh-buffer"), reporter.Gbps("file/streamed"));
}

}  // namespace

int main(int argc, char** argv) {
  namespace crc32c = core::crc32c;
  // Must outlive the run, because the file benchmarks hold its address. Its destructor removes the
  // data when main returns.
  const TempFile file;
  for (size_t size : {kLarge, kSmall}) {
    const std::string s = SizeName(size);
    benchmark::RegisterBenchmark(("memory-read/" + s).c_str(), MemoryRead, size);
    benchmark::RegisterBenchmark(("crc32c/chosen/" + s).c_str(), Crc, crc32c::ChosenPath().extend,
                                 size);
    // On a processor without SSE4.2 the crc32 instruction would end the program, so the benchmark
    // is not registered there.
    if (crc32c::Sse42Supported()) {
      benchmark::RegisterBenchmark(("crc32c/one-stream/" + s).c_str(), Crc, OneHardwareStream,
                                   size);
    }
    benchmark::RegisterBenchmark(("crc32c/slicing-by-8/" + s).c_str(), Crc, crc32c::ExtendSlicing8,
                                 size);
    benchmark::RegisterBenchmark(("crc32c/bytewise/" + s).c_str(), Crc, crc32c::ExtendBytewise,
                                 size);
  }
  if (!file.Path().empty()) {
    benchmark::RegisterBenchmark("file/fresh-buffer", FileFreshBuffer, &file);
    benchmark::RegisterBenchmark("file/streamed", FileStreamed, &file);
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  // The reporter is passed in to replace the default one; PrintSummary has no figures until this
  // call has filled it.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter, crc32c::ChosenPath().name);
  return 0;
}

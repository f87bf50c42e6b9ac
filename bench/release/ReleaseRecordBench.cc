// Reading a signed release record of 20,000 files (about 3.4 MB, as the session benchmark's
// game publishes), beside its floor: the Ed25519 check of the same bytes, which every read
// pays. Rows: the whole read a session does (ReleaseRecord::Read), the read of the copy a
// routine start proved before (ReadProved, no signature), the game start's lookup of one entry
// (FindEntry), and 20,000 lookups in a read record (Find, one per fetched file).
// Ends with a summary: best of kRounds for each, in milliseconds, and each read's ratio to the
// signature check.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "core/TextCodec.h"
#include "patch/LauncherSignature.h"
#include "patch/ReleaseRecord.h"

namespace {

constexpr int kFiles = 20000;
constexpr int kRounds = 15;

// Parsed once, on first use, from a fixed text, so the benchmark needs no key file. The timed
// functions that pass PublicKeyOf(Key()) derive the public key in each call, so that cost is part
// of their figures.
const patch::SecretKey& Key() {
  static const patch::SecretKey key = *patch::ParseSecretKeyFile(std::string(64, '3'));
  return key;
}

// The index keeps the names distinct and i % 5 spreads them over the folders: 7 gives
// "sound\file7.dat". Record() and LookupNames() must both build names here, or the lookups would
// miss.
std::string FileName(int i) {
  static const char* const kFolders[] = {"data\\db\\", "ui\\", "sound\\", "bgm\\", "map\\"};
  return std::string(kFolders[i % 5]) + "file" + std::to_string(i) + ".dat";
}

// Built and signed on the first call; later calls return the same text, so the timed functions
// share one input.
const std::string& Record() {
  static const std::string text = [] {
    patch::ReleaseContents contents;
    contents.dataDir = "20270104120000";
    contents.number = 3;
    contents.expires = 1900000000;
    for (int i = 0; i < kFiles; ++i) {
      const std::string n = std::to_string(i);
      contents.entries.push_back({FileName(i), static_cast<uint64_t>(1000 + i), patch::Sha256Of(n),
                                  patch::Sha256Of("_" + n)});
    }
    // The entry FindGame() asks for, added after the kFiles others; it is why the summary prints
    // kFiles + 1.
    contents.entries.push_back({"Game.bin", 4096, patch::Sha256Of("g"), patch::Sha256Of("_g")});
    return *patch::ReleaseRecord::Encode(contents, Key());
  }();
  return text;
}

bool VerifySignature() {
  const std::string& text = Record();
  // The text ends with a signature line: 10 characters of "signature ", 128 hex digits and a
  // newline, 139 bytes in all. sizeof also counts the literal's terminating null, hence the - 1.
  // What precedes that line is the signed part, and the hex digits start 10 bytes after it.
  const size_t signedBytes = text.size() - (sizeof "signature " - 1 + 128 + 1);
  patch::Signature signature;
  const std::string hex = text.substr(signedBytes + 10, 128);
  const std::optional<std::string> bytes = patch::DecodeKey(hex, signature.size());
  std::copy(bytes->begin(), bytes->end(), signature.begin());
  // libsodium returns 0 for a valid signature.
  return crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     signedBytes, patch::PublicKeyOf(Key()).data()) == 0;
}

bool ReadWhole() {
  // A fresh record in each call, so no round profits from what an earlier one filled in; its
  // destruction is timed too.
  patch::ReleaseRecord record;
  return patch::ReleaseRecord::Read(Record(), patch::PublicKeyOf(Key()), 0, &record) ==
         patch::ReleaseRecord::Status::kOk;
}

bool ReadKept() {
  patch::ReleaseRecord record;
  return patch::ReleaseRecord::ReadProved(Record(), patch::PublicKeyOf(Key()), 0, &record) ==
         patch::ReleaseRecord::Status::kOk;
}

bool FindGame() {
  std::optional<patch::ReleaseEntry> entry;
  return patch::ReleaseRecord::FindEntry(Record(), patch::PublicKeyOf(Key()), u"Game.bin",
                                         &entry) == patch::ReleaseRecord::Status::kOk &&
         entry.has_value();
}

const patch::ReleaseRecord& ReadRecord() {
  static const patch::ReleaseRecord record = [] {
    patch::ReleaseRecord read;
    patch::ReleaseRecord::Read(Record(), patch::PublicKeyOf(Key()), 0, &read);
    return read;
  }();
  return record;
}

// Converted to UTF-16 ahead of time, so that FindEach() measures lookups and not conversions.
const std::vector<std::u16string>& LookupNames() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> all;
    for (int i = 0; i < kFiles; ++i) all.push_back(core::ToWide(FileName(i)));
    return all;
  }();
  return names;
}

bool FindEach() {
  bool all = true;
  // &= has no short circuit: after a miss the remaining names are still looked up, and the result
  // stays false.
  for (const std::u16string& name : LookupNames()) all &= ReadRecord().Find(name).has_value();
  return all;
}

void Row(benchmark::State& state, bool (*work)()) {
  for (auto _ : state) benchmark::DoNotOptimize(work());
}

// The minimum is the round least disturbed by other work on the machine. One failed round ends the
// measurement with -1, which no real duration can be.
double BestMilliseconds(bool (*work)()) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return -1;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

BENCHMARK_CAPTURE(Row, SignatureCheck, &VerifySignature)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Row, Read, &ReadWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Row, ReadProved, &ReadKept)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Row, FindEntryGameBin, &FindGame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Row, Find20000, &FindEach)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter may have kept the rows above from running. These two calls build the names,
  // the record text and the read record, so that no timed round below pays for them.
  LookupNames();
  ReadRecord();
  const double floor = BestMilliseconds(&VerifySignature);
  const double read = BestMilliseconds(&ReadWhole);
  const double kept = BestMilliseconds(&ReadKept);
  const double find = BestMilliseconds(&FindGame);
  const double each = BestMilliseconds(&FindEach);
  std::printf(
      "\nSummary: a record of %d files, %.1f MB; best of %d rounds.\n"
      "   signature check (the floor)     %7.2f ms\n"
      "   Read, the whole record          %7.2f ms   ratio to the check %5.2f\n"
      "   ReadProved, the kept copy       %7.2f ms   ratio to the check %5.2f\n"
      "   FindEntry(Game.bin)             %7.2f ms   ratio to the check %5.2f\n"
      "   Find, %d lookups             %7.2f ms\n",
      kFiles + 1, Record().size() / 1e6, kRounds, floor, read, read / floor, kept, kept / floor,
      find, find / floor, kFiles, each);
  // A -1 from any measurement makes the exit code 1.
  return floor < 0 || read < 0 || kept < 0 || find < 0 || each < 0 ? 1 : 0;
}

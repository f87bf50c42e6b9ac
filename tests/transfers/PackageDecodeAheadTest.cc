// Packages unpacked on worker threads (patch/PackageDecodeAhead): every result in submission
// order whatever the order the workers finish in, the stream deciphered in place for storing,
// damaged and missing packages passed through as such, on threads and without them.
#include "patch/PackageDecodeAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/CCrc32.h"
#include "core/PkStreamCipher.h"
#include "pack/PackageBuild.h"
#include "patch/Sha256.h"

namespace {

constexpr size_t kStream = 884;
constexpr const char* kPassword = "dawn_owl";

std::vector<uint8_t> Content(size_t length, unsigned seed) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * seed) >> 3);
  return bytes;
}

enum class Kind { kPlain, kEnciphered, kDamaged, kMissing };

struct Case {
  Kind kind;
  std::vector<uint8_t> content;
  std::vector<uint8_t> package;
};

Case MakeCase(Kind kind, size_t length, unsigned seed) {
  Case c{kind, Content(length, seed), {}};
  const char16_t* password = kind == Kind::kEnciphered ? u"dawn_owl" : nullptr;
  EXPECT_TRUE(pack::PackageBuild(c.content.data(), static_cast<uint32_t>(length), u"f.bin", 0,
                                 password, 6, &c.package));
  if (kind == Kind::kDamaged) c.package[kStream + c.package.size() / 2 - kStream / 2] ^= 0x5a;
  return c;
}

patch::PackageJob JobFor(const Case& c) {
  patch::PackageJob job;
  job.arrived = c.kind != Kind::kMissing;
  if (job.arrived) job.package = c.package;
  if (c.kind == Kind::kEnciphered) job.password = kPassword;
  job.length = static_cast<uint32_t>(c.content.size());
  return job;
}

void ExpectResult(const Case& c, const patch::DecodedPackage& result, size_t index) {
  SCOPED_TRACE(index);
  EXPECT_EQ(result.arrived, c.kind != Kind::kMissing);
  if (c.kind == Kind::kMissing) return;
  if (c.kind == Kind::kDamaged) {
    // A damaged stream fails the decode or the proof, never both pass.
    EXPECT_TRUE(!result.decoded ||
                result.crc != core::CCrc32().Crc32cBuffer(c.content.data(), c.content.size()));
    return;
  }
  ASSERT_TRUE(result.decoded);
  EXPECT_EQ(result.crc, core::CCrc32().Crc32cBuffer(c.content.data(), c.content.size()));
  EXPECT_EQ(result.packageCrc, result.crc);
  EXPECT_TRUE(std::equal(c.content.begin(), c.content.end(), result.data.begin()));
  // The stream handed on for storing is the deciphered one; header and record are unchanged.
  std::vector<uint8_t> plain = c.package;
  if (c.kind == Kind::kEnciphered) {
    core::PkStreamCipher().Process(kPassword, plain.data() + kStream,
                                   static_cast<int32_t>(plain.size() - kStream),
                                   core::PkStreamCipher::kDecipherInPlace);
  }
  EXPECT_EQ(result.package, plain);
  // The whole stream is the stored form of the bytes: the session stores it as it is.
  EXPECT_EQ(result.storedStreamLength, c.package.size() - kStream);
}

class PackageDecodeAheadTest : public ::testing::TestWithParam<int> {};

TEST_P(PackageDecodeAheadTest, ResultsComeInSubmissionOrder) {
  // Large and small packages mixed, so later ones finish first on the workers.
  const Kind kinds[] = {Kind::kPlain, Kind::kEnciphered, Kind::kDamaged, Kind::kMissing};
  std::vector<Case> cases;
  for (unsigned i = 0; i < 40; ++i) {
    const size_t length = i % 5 == 0 ? (size_t{1} << 20) + i : 100 + i * 37;
    cases.push_back(MakeCase(kinds[i % 4], length, 3 + i));
  }
  cases.push_back(MakeCase(Kind::kPlain, 0, 1));  // an empty file

  std::atomic<int> finished{0};
  int awaited = 0;
  {
    patch::PackageDecodeAhead decoder([&finished] { ++finished; }, GetParam());
    size_t expectedBytes = 0;
    for (const Case& c : cases) {
      patch::PackageJob job = JobFor(c);
      expectedBytes += job.package.size() + job.length;
      decoder.Submit(std::move(job));
    }
    EXPECT_EQ(decoder.Queued(), cases.size());
    EXPECT_EQ(decoder.QueuedBytes(), expectedBytes);
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!decoder.OldestReady()) {
        // The consumer waits elsewhere (the session: on its transfers) for the call.
        ++awaited;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (finished.load() < awaited && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::yield();
        }
        EXPECT_TRUE(decoder.OldestReady());
      }
      ExpectResult(cases[i], decoder.Take(), i);
    }
    EXPECT_EQ(decoder.Queued(), 0u);
    EXPECT_EQ(decoder.QueuedBytes(), 0u);
  }
  // One call per package found not ready, none for the others; without threads every package
  // is ready (Take decodes it).
  EXPECT_EQ(finished.load(), awaited);
  if (GetParam() == 0) {
    EXPECT_EQ(awaited, 0);
  }
}

TEST_P(PackageDecodeAheadTest, EndsWithPackagesNotTaken) {
  patch::PackageDecodeAhead decoder({}, GetParam());
  for (unsigned i = 0; i < 8; ++i) decoder.Submit(JobFor(MakeCase(Kind::kPlain, 1 << 18, i + 2)));
  ExpectResult(MakeCase(Kind::kPlain, 1 << 18, 2), decoder.Take(), 0);
  // The destructor waits for the package at hand and drops the rest.
}

// With digests the package's SHA-256 is of the bytes as received (before the cipher runs) and
// the data's of the listed length of decoded bytes: one piece, many pieces, a record one byte
// longer than the list says (hashed apart from the decode), a damaged stream (the package's
// digest only); without digests nothing is hashed.
TEST_P(PackageDecodeAheadTest, DigestsAreOfThePackageAsReceivedAndTheListedBytes) {
  const struct {
    const char* what;
    Kind kind;
    size_t length;
    uint32_t listedShorterBy;
    bool digests;
  } rows[] = {
      {"small", Kind::kPlain, 100, 0, true},
      {"many pieces, the last one short", Kind::kPlain, (100 << 10) + 7, 0, true},
      {"enciphered", Kind::kEnciphered, 50 << 10, 0, true},
      {"a record longer than listed", Kind::kPlain, 40 << 10, 1, true},
      {"damaged", Kind::kDamaged, 30 << 10, 0, true},
      {"no digests asked for", Kind::kPlain, 20 << 10, 0, false},
  };
  patch::PackageDecodeAhead decoder({}, GetParam());
  std::vector<Case> cases;
  for (const auto& row : rows) {
    cases.push_back(MakeCase(row.kind, row.length, 7));
    patch::PackageJob job = JobFor(cases.back());
    job.length -= row.listedShorterBy;
    job.digests = row.digests;
    decoder.Submit(std::move(job));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const patch::DecodedPackage result = decoder.Take();
    const std::vector<uint8_t>& content = cases[i].content;
    const size_t listed = content.size() - rows[i].listedShorterBy;
    const patch::Sha256Digest none{};
    EXPECT_EQ(result.packageDigest, rows[i].digests ? patch::Sha256Of(cases[i].package) : none);
    EXPECT_EQ(result.decoded, rows[i].kind != Kind::kDamaged);
    EXPECT_EQ(result.dataDigest,
              rows[i].digests && result.decoded
                  ? patch::Sha256Of(std::span<const uint8_t>(content.data(), listed))
                  : none);
  }
}

// 0: no worker thread, Take decodes; 1 and 4 workers.
INSTANTIATE_TEST_SUITE_P(Threads, PackageDecodeAheadTest, ::testing::Values(0, 1, 4));

}  // namespace

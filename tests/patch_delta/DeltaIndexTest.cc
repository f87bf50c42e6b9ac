// The delta index: what the publisher writes reads back the same, and damaged or hostile text
// is refused whole with the line and cause of its first fault.
#include <gtest/gtest.h>

#include <string>

#include "patch/DeltaCodec.h"
#include "patch/DeltaIndex.h"

namespace patch_delta {
namespace {

// Writes a delta index as text and parses it back, then feeds the parser one damaged text per row.
// Parsing answers with an empty string on success and otherwise with the line and cause of the
// first fault. The format is a header line, then one line of six tab-separated fields per delta,
// sorted by name and then by base version. This digest is the shortest valid filler for the last
// field, 64 hex digits.
const std::string kDigest(64, 'a');

std::string Line(const std::string& fields) {
  return "delta-index 1\r\n" + fields + "\r\n";
}

TEST(DeltaIndexTest, WrittenIndexReadsBackSortedAndFoundByName) {
  patch::DeltaIndex index;
  // Added out of order on purpose. The small CRC needs its leading zeros written, since a
  // four-digit one is refused when read.
  index.entries.push_back({"20270103", "data\\b.bin", 10, 0x0000abcd, 3, {}});
  index.entries.push_back({"20270101-2", "data\\a.bin", 0, 0xffffffff, 1, {}});
  // The cap itself is allowed; the table of refusals has the same size plus one.
  index.entries.push_back({"20270101", "data\\b.bin", 12, 1, patch::kMaxDeltaBytes, {}});
  index.entries[0].deltaDigest.fill(0x5a);
  const std::string text = patch::FormatDeltaIndex(index);
  patch::DeltaIndex read;
  ASSERT_EQ(patch::ParseDeltaIndex(text, &read), "") << text;
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0].name, "data\\a.bin");
  EXPECT_EQ(read.entries[0].baseCrc, 0xffffffffu);
  const auto b = read.ForName("data\\b.bin");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]->baseVersion, "20270101");
  EXPECT_EQ(b[1]->baseCrc, 0x0000abcdu);
  // Entry 0 alone has a digest that is not zero, so this shows that the digest moved with its
  // entry in the sort and that formatting left the caller's own order as it was.
  EXPECT_EQ(b[1]->deltaDigest, index.entries[0].deltaDigest);
  EXPECT_TRUE(read.ForName("data\\c.bin").empty());
  // The same entries give the same bytes whether they come in sorted or not.
  EXPECT_EQ(patch::FormatDeltaIndex(read), text);
  // An index without deltas is valid: the publisher writes one for every version.
  ASSERT_EQ(patch::ParseDeltaIndex("delta-index 1\r\n", &read), "");
  // A successful parse replaces what the index held. The pointers in b belong to the earlier
  // content and must not be used after it.
  EXPECT_TRUE(read.entries.empty());
}

TEST(DeltaIndexTest, RefusesDamagedAndHostileText) {
  // Valid by itself, so each row that changes one field fails for that field alone. In order: base
  // version, name, base size, base CRC, delta size, delta digest.
  const std::string good = "20270101\tdata\\a.bin\t10\t0000abcd\t3\t" + kDigest;
  const struct {
    const char* what;
    std::string text;
    const char* cause;
  } cases[] = {
      {"empty", "", "line 1: not a delta index"},
      {"another header", "delta-index 2\r\n", "line 1: not a delta index"},
      {"too few fields", Line("20270101\tdata\\a.bin\t10"), "line 2: too few fields"},
      {"too many fields", Line(good + "\tmore"), "line 2: too many fields"},
      {"version with a slash", Line("2027/01\tdata\\a.bin\t10\t0000abcd\t3\t" + kDigest),
       "line 2: bad base version"},
      {"name leaving the game", Line("20270101\t..\\..\\etc\\x\t10\t0000abcd\t3\t" + kDigest),
       "line 2: bad name"},
      {"absolute name", Line("20270101\t/etc/passwd\t10\t0000abcd\t3\t" + kDigest),
       "line 2: bad name"},
      {"base past the cap",
       Line("20270101\tdata\\a.bin\t" + std::to_string(patch::kMaxDeltaFile + 1) +
            "\t0000abcd\t3\t" + kDigest),
       "line 2: bad base size"},
      {"negative size", Line("20270101\tdata\\a.bin\t-1\t0000abcd\t3\t" + kDigest),
       "line 2: bad base size"},
      {"short crc", Line("20270101\tdata\\a.bin\t10\tabcd\t3\t" + kDigest), "line 2: bad base crc"},
      {"empty delta", Line("20270101\tdata\\a.bin\t10\t0000abcd\t0\t" + kDigest),
       "line 2: bad delta size"},
      {"delta past the cap",
       Line("20270101\tdata\\a.bin\t10\t0000abcd\t" + std::to_string(patch::kMaxDeltaBytes + 1) +
            "\t" + kDigest),
       "line 2: bad delta size"},
      {"digest not hex", Line("20270101\tdata\\a.bin\t10\t0000abcd\t3\t" + std::string(64, 'g')),
       "line 2: bad delta sha256"},
      {"repeated pair", Line(good + "\r\n" + good), "line 3: out of order or repeated"},
      {"out of order", Line("20270101\tdata\\b.bin\t10\t0000abcd\t3\t" + kDigest + "\r\n" + good),
       "line 3: out of order or repeated"},
      {"too large", "delta-index 1\r\n" + std::string(patch::kMaxIndexBytes, '\n'),
       "line 1: the index is too large"},
  };
  for (const auto& c : cases) {
    patch::DeltaIndex index;
    // An entry no row contains: if it is still the only one afterwards, the failed parse neither
    // cleared the index nor added the good lines it had read before the fault.
    index.entries.push_back({"kept", "kept", 1, 1, 1, {}});
    EXPECT_EQ(patch::ParseDeltaIndex(c.text, &index), c.cause) << c.what;
    EXPECT_EQ(index.entries.size(), 1u) << c.what << ": nothing partial is kept";
  }
}

}  // namespace
}  // namespace patch_delta

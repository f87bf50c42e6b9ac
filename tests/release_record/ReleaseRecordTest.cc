// The release record's reader against records the writer made and records changed after
// signing: each change is refused with its exact status, nothing of a refused record is kept.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/TextCodec.h"
#include "patch/ReleaseRecord.h"
#include "patch/ReleaseRecordFormat.h"
#include "tests/release_record/TestKeys.h"

namespace {

using patch::ReleaseRecord;
using Status = ReleaseRecord::Status;
namespace fmt = patch::release_record_format;

// Read takes the time as an argument, so these tests do not depend on the real date. kNow lies
// 1000 before kExpires, so a read fails on expiry only where a test passes a later time.
constexpr int64_t kExpires = 1900000000;
constexpr int64_t kNow = kExpires - 1000;

using release_record_test::KeyOf;
using release_record_test::PublicOf;

const patch::SecretKey kKey = KeyOf('1');
const patch::SecretKey kOtherKey = KeyOf('2');

patch::Sha256Digest DigestOf(const std::string& text) {
  return patch::Sha256Of(text);
}

// The baseline the tests change. Game.bin is listed ahead of data\db\items.bin though its path key
// sorts after it, so the writer has to sort. The sizes take in both ends of the range: 0, and
// 2147483647, one below the 1 << 31 that the writer refuses.
patch::ReleaseContents Contents() {
  patch::ReleaseContents c;
  c.dataDir = "20240102030405-2";
  c.number = 7;
  c.expires = kExpires;
  c.digests = {DigestOf("v"), DigestOf("m"),  DigestOf("mp"),
               DigestOf("t"), DigestOf("tp"), DigestOf("d")};
  c.entries = {{"Game.bin", 1234, DigestOf("game"), DigestOf("_game")},
               {"data\\db\\items.bin", 0, DigestOf(""), DigestOf("_items")},
               {"zz\\with blank.txt", 2147483647, DigestOf("z"), DigestOf("_z")}};
  return c;
}

std::string Encoded(const patch::ReleaseContents& c = Contents(),
                    const patch::SecretKey& key = kKey) {
  const std::optional<std::string> text = ReleaseRecord::Encode(c, key);
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

// Reads into a fresh record each time, so entries found after a refusal can only come from the
// refused text.
Status ReadStatus(const std::string& text, const patch::SecretKey& key = kKey, int64_t now = kNow) {
  ReleaseRecord record;
  const Status status = ReleaseRecord::Read(text, PublicOf(key), now, &record);
  if (status != Status::kOk) {
    EXPECT_TRUE(record.Entries().empty());  // nothing kept
  }
  return status;
}

// `text` with its signature made again by `key` over the bytes before it: a record changed by
// whoever holds the key.
std::string Resigned(std::string text, const patch::SecretKey& key = kKey) {
  // The text must already end in a signature line, whose length is fixed; a shorter text would
  // make this subtraction wrap. What is left, through the line end before "signature ", is what
  // gets signed.
  text.resize(text.size() - fmt::kSignatureLineBytes);
  const std::string signature = patch::SignatureText(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), key);
  return text + "signature " + signature;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced, so `from` must be long enough to hit the intended line
  // first. A text without it fails the test, as an unchanged record would otherwise be tried under
  // the name of a changed one.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Many entries, found by any spelling of their path and each with its own values; a name one
// character off, or a prefix of one, is not found.
TEST(ReleaseRecordTest, EveryEntryOfALargeRecordIsFoundByItsOwnValues) {
  patch::ReleaseContents c = Contents();
  c.entries.clear();
  constexpr int kEntries = 3000;
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    // For i = 10 this stores Data\Part3\file10.bin, later looked up as data/part3/FILE10.BIN, so
    // case and slash direction both differ. The two digests are of "10" and "_10", so swapped
    // fields would show.
    c.entries.push_back({"Data\\Part" + std::to_string(i % 7) + "\\file" + n + ".bin",
                         static_cast<uint64_t>(i), DigestOf(n), DigestOf("_" + n)});
  }
  ReleaseRecord record;
  ASSERT_EQ(ReleaseRecord::Read(Encoded(c), PublicOf(kKey), kNow, &record), Status::kOk);
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    const std::u16string folder = u"data/part" + core::ToWide(std::to_string(i % 7)) + u"/";
    const std::optional<patch::ReleaseEntry> entry =
        record.Find(folder + u"FILE" + core::ToWide(n) + u".BIN");
    ASSERT_TRUE(entry) << i;
    EXPECT_EQ(entry->name, c.entries[i].name);
    EXPECT_EQ(entry->size, static_cast<uint64_t>(i));
    EXPECT_EQ(entry->installed, DigestOf(n));
    EXPECT_EQ(entry->package, DigestOf("_" + n));
    // For i = 10, file10.bi is a stored name cut by one character and file10x.bin one with a
    // character put in.
    EXPECT_FALSE(record.Find(folder + u"file" + core::ToWide(n) + u".bi")) << i;
    EXPECT_FALSE(record.Find(folder + u"file" + core::ToWide(n) + u"x.bin")) << i;
  }
  EXPECT_EQ(record.Entries().size(), static_cast<size_t>(kEntries));
}

// FindEntry reads one entry as Find does, after the same signature checks.
TEST(ReleaseRecordTest, FindEntryGivesWhatFindGives) {
  patch::ReleaseContents c = Contents();
  // .hidden\Game.bin.old holds "Game.bin" within it and sorts ahead of Game.bin, so a plain search
  // of the text for that name would stop at the wrong line.
  c.entries.push_back({".hidden\\Game.bin.old", 5, DigestOf("old"), DigestOf("_old")});
  c.entries.push_back(
      {"d\xc3\xa9j\xc3\xa0\\Caf\xc3\xa9.bin", 6, DigestOf("cafe"), DigestOf("_cafe")});
  const std::string text = Encoded(c);
  ReleaseRecord record;
  ASSERT_EQ(ReleaseRecord::Read(text, PublicOf(kKey), kNow, &record), Status::kOk);
  // The first five are other spellings of stored names, one of them with non-ASCII letters. The
  // last three are only tails of stored names, so a match that starts in the middle of a name
  // would show as a difference from Find.
  const std::u16string names[] = {u"GAME.BIN",
                                  u"data/db/items.bin",
                                  u"zz\\WITH BLANK.TXT",
                                  u".hidden/game.bin.old",
                                  core::ToWide("D\xc3\xa9j\xc3\xa0/caf\xc3\xa9.BIN"),
                                  u"bin",
                                  u"game.bin.old",
                                  u"items.bin"};
  for (const std::u16string& name : names) {
    SCOPED_TRACE(core::ToNarrow(name));
    std::optional<patch::ReleaseEntry> entry;
    // kOk speaks of the record and not of the name: it is expected for a name without an entry
    // too, and `entry` alone tells whether one was found.
    ASSERT_EQ(ReleaseRecord::FindEntry(text, PublicOf(kKey), name, &entry), Status::kOk);
    EXPECT_EQ(entry, record.Find(name));
  }
  std::optional<patch::ReleaseEntry> entry;
  EXPECT_EQ(ReleaseRecord::FindEntry(text, PublicOf(kOtherKey), u"game.bin", &entry),
            Status::kWrongKey);
  EXPECT_EQ(ReleaseRecord::FindEntry(Replaced(text, "number 7", "number 8"), PublicOf(kKey),
                                     u"game.bin", &entry),
            Status::kBadSignature);
  EXPECT_FALSE(entry);
}

TEST(ReleaseRecordTest, WrittenRecordReadsBackAndFindsByPathKey) {
  patch::ReleaseContents c = Contents();
  c.nextKey = PublicOf(kOtherKey);
  const std::string text = Encoded(c);
  EXPECT_TRUE(text.starts_with("release-record 1\nkey "));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // 17 is the length of the name in bytes: data\db\items.bin is 4 + 1 + 2 + 1 + 9. With the length
  // in front, a name such as zz\with blank.txt may hold the blank that otherwise parts the fields.
  EXPECT_NE(text.find("\nfile 17 data\\db\\items.bin 0 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nfile 17 zz\\with blank.txt 2147483647 "), std::string::npos);
  ReleaseRecord record;
  ASSERT_EQ(ReleaseRecord::Read(text, PublicOf(kKey), kNow, &record), Status::kOk);
  EXPECT_EQ(record.DataDir(), c.dataDir);
  EXPECT_EQ(record.Number(), 7u);
  EXPECT_EQ(record.Expires(), kExpires);
  EXPECT_EQ(record.Digests(), c.digests);
  EXPECT_EQ(record.Key(), PublicOf(kKey));
  ASSERT_EQ(record.Entries().size(), 3u);
  // Sorted by path key: "data\db\items.bin" < "game.bin" < "zz\with blank.txt".
  EXPECT_EQ(record.Entries()[0], c.entries[1]);
  EXPECT_EQ(record.Entries()[1], c.entries[0]);
  ASSERT_TRUE(record.Find(u"DATA/DB/Items.BIN"));
  EXPECT_EQ(record.Find(u"DATA/DB/Items.BIN")->package, DigestOf("_items"));
  EXPECT_EQ(record.Find(u"game.bin")->size, 1234u);
  EXPECT_FALSE(record.Find(u"data\\db"));
  EXPECT_FALSE(record.Find(u"other.bin"));
  ASSERT_TRUE(record.NextKey().has_value());
  EXPECT_EQ(*record.NextKey(), PublicOf(kOtherKey));
  EXPECT_TRUE(ReleaseRecord::CheckNextKeyEndorsement(PublicOf(kKey), PublicOf(kOtherKey),
                                                     record.NextKeyEndorsement()));
  // The endorsement belongs to the key that gave it: checked as if the next key had given it, the
  // same bytes fail.
  EXPECT_FALSE(ReleaseRecord::CheckNextKeyEndorsement(PublicOf(kOtherKey), PublicOf(kOtherKey),
                                                      record.NextKeyEndorsement()));
  EXPECT_EQ(ReleaseRecord::NamedKey(text), PublicOf(kKey));
  // The comparison takes in the signature line, so signing the same bytes twice has to give the
  // same signature.
  EXPECT_EQ(Encoded(c), text);  // canonical: the same contents give the same bytes
}

TEST(ReleaseRecordTest, EveryChangedOrMissingByteIsRefused) {
  const std::string text = Encoded();
  for (size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    // Flipping the lowest bit changes the byte but can leave it plausible: '0' becomes '1', which
    // the form allows as well. The status depends on which byte was hit, so only kOk is ruled out.
    changed[at] ^= 0x01;
    ASSERT_NE(ReadStatus(changed), Status::kOk) << "byte " << at;
  }
  for (size_t length = 0; length < text.size(); ++length) {
    ASSERT_NE(ReadStatus(text.substr(0, length)), Status::kOk) << "length " << length;
  }
  EXPECT_EQ(ReadStatus(text + "\n"), Status::kMalformed);
  EXPECT_EQ(ReadStatus(""), Status::kMalformed);
  EXPECT_EQ(ReadStatus(text.substr(0, text.size() - 1)), Status::kMalformed);
}

TEST(ReleaseRecordTest, EachChangeHasItsStatus) {
  const std::string text = Encoded();
  // The first line, "release-record 1" and its line end, is 17 bytes, so the first "key " is at 17
  // and the 64 digits start at 21. Both records share that line, so the offset found in `text`
  // holds for the other key's record too.
  const std::string keyHex = text.substr(text.find("key ") + 4, 64);
  const std::string otherHex = Encoded(Contents(), kOtherKey).substr(text.find("key ") + 4, 64);
  // The 10 steps over "signature " to the first digit.
  const size_t signatureAt = text.size() - fmt::kSignatureLineBytes + 10;
  const auto at = [&](size_t offset, char c) {
    std::string changed = text;
    changed[offset] = c;
    return changed;
  };
  // A changed number, directory or size stops at kBadSignature, so the cases on the body's form go
  // through Resigned to get past it. "file 9 Game.bin" takes the blank after the name as its ninth
  // byte, and the 1 of 1234 then stands where a blank is due. zzzz.bin lands ahead of zz\with
  // blank.txt though 'z' sorts after '\'. The NUL case gives its length, 15, since a plain C
  // string would end at the NUL.
  struct Case {
    const char* what;
    std::string record;
    Status status;
  } const kCases[] = {
      {"the format version", Replaced(text, "release-record 1", "release-record 2"),
       Status::kMalformed},
      {"a CR LF record", Replaced(text, "release-record 1\n", "release-record 1\r\n"),
       Status::kMalformed},
      {"an upper-case key digit", Replaced(text, keyHex, "A" + keyHex.substr(1)),
       Status::kMalformed},
      {"another key named", Replaced(text, keyHex, otherHex), Status::kWrongKey},
      {"the number changed", Replaced(text, "number 7\n", "number 8\n"), Status::kBadSignature},
      {"the data directory changed", Replaced(text, "20240102030405-2", "20240102030405-3"),
       Status::kBadSignature},
      {"a size changed", Replaced(text, " 1234 ", " 1235 "), Status::kBadSignature},
      {"a signature digit changed", at(signatureAt, text[signatureAt] == '0' ? '1' : '0'),
       Status::kBadSignature},
      {"a signature digit not hex", at(signatureAt, 'g'), Status::kMalformed},
      {"the signature line missing", text.substr(0, text.size() - fmt::kSignatureLineBytes),
       Status::kMalformed},
      {"oversized", std::string(fmt::kMaxRecordBytes + 1, 'r'), Status::kTooLarge},
      // Changed by the key's holder: the form is checked on the signed bytes too.
      {"a number with a leading zero", Resigned(Replaced(text, "number 7\n", "number 07\n")),
       Status::kMalformed},
      {"number 0", Resigned(Replaced(text, "number 7\n", "number 0\n")), Status::kMalformed},
      {"a file count one too high", Resigned(Replaced(text, "files 3\n", "files 4\n")),
       Status::kMalformed},
      {"a file count one too low", Resigned(Replaced(text, "files 3\n", "files 2\n")),
       Status::kMalformed},
      {"a name length one too long", Resigned(Replaced(text, "file 8 Game.bin", "file 9 Game.bin")),
       Status::kMalformed},
      {"entries out of path-key order",
       Resigned(Replaced(text, "file 8 Game.bin", "file 8 zzzz.bin")), Status::kMalformed},
      {"two entries of one path key",
       Resigned(Replaced(text, "file 8 Game.bin", "file 17 DATA\\DB\\ITEMS.BIN")),
       Status::kMalformed},
      {"a name with a line end", Resigned(Replaced(text, "file 8 Game.bin", "file 8 Ga\nsigna")),
       Status::kBadName},
      {"a name that climbs", Resigned(Replaced(text, "file 8 Game.bin", "file 8 ..\\e.bin")),
       Status::kBadName},
      {"a name with a dots-only step",
       Resigned(Replaced(text, "file 8 Game.bin", "file 8 a\\. .\\b")), Status::kBadName},
      {"an absolute name", Resigned(Replaced(text, "file 8 Game.bin", "file 8 /etc/pwd")),
       Status::kBadName},
      {"a name with a NUL",
       Resigned(Replaced(text, "file 8 Game.bin", std::string("file 8 Ga\0e.bin", 15))),
       Status::kBadName},
  };
  // The oversized text is no record at all, yet kTooLarge is expected for it: the size is judged
  // before the form.
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadStatus(c.record), c.status) << c.what;
  }
}

TEST(ReleaseRecordTest, KeyAndExpiry) {
  const std::string text = Encoded();
  EXPECT_EQ(ReadStatus(text, kOtherKey), Status::kWrongKey);
  EXPECT_EQ(ReadStatus(Encoded(Contents(), kOtherKey)), Status::kWrongKey);
  // Naming the trusted key does not help a record signed by another one.
  const std::string keyHex = text.substr(text.find("key ") + 4, 64);
  // Signed by kOtherKey but made to name kKey, the record gets past the comparison of keys and
  // fails at the signature.
  const std::string forged = Encoded(Contents(), kOtherKey);
  EXPECT_EQ(ReadStatus(Replaced(forged, forged.substr(text.find("key ") + 4, 64), keyHex)),
            Status::kBadSignature);
  // The bound is exclusive: kExpires - 1 is the last time accepted, and kExpires itself is already
  // too late.
  EXPECT_EQ(ReadStatus(text, kKey, kExpires - 1), Status::kOk);
  EXPECT_EQ(ReadStatus(text, kKey, kExpires), Status::kExpired);
  EXPECT_EQ(ReadStatus(text, kKey, kExpires + 86400), Status::kExpired);
}

TEST(ReleaseRecordTest, NextKeyCountsOnlyWhenTheRecordsKeyEndorsesIt) {
  patch::ReleaseContents c = Contents();
  c.nextKey = PublicOf(kOtherKey);
  const std::string endorsedByKey = Encoded(c);
  EXPECT_EQ(ReadStatus(endorsedByKey), Status::kOk);
  // The same next-key line endorsed by the next key itself, in a record signed by the key.
  const std::string endorsedByOther = Encoded(c, kOtherKey);
  const size_t line = endorsedByOther.find("next-key ");
  const std::string otherLine =
      endorsedByOther.substr(line, endorsedByOther.find('\n', line) - line);
  const size_t keyLine = endorsedByKey.find("next-key ");
  const std::string ownLine =
      endorsedByKey.substr(keyLine, endorsedByKey.find('\n', keyLine) - keyLine);
  // Both lines name the same next key and differ in the endorsement. The new signature by kKey
  // lets the read get as far as the endorsement, which kOtherKey made, and that is refused.
  EXPECT_EQ(ReadStatus(Resigned(Replaced(endorsedByKey, ownLine, otherLine))), Status::kBadNextKey);
  // A next key swapped after signing.
  const std::string nextHex = ownLine.substr(9, 64);
  // nextHex starts at 9, past "next-key ". The swap breaks the record's signature first; only once
  // that is made again, in the check after this one, is the endorsement judged, and it was given
  // for another key.
  EXPECT_EQ(ReadStatus(Replaced(endorsedByKey, nextHex, std::string(64, 'e'))),
            Status::kBadSignature);
  EXPECT_EQ(ReadStatus(Resigned(Replaced(endorsedByKey, nextHex, std::string(64, 'e')))),
            Status::kBadNextKey);
  // The next key reads its own records once they are signed with it.
  EXPECT_EQ(ReadStatus(Encoded(Contents(), kOtherKey), kOtherKey), Status::kOk);
}

TEST(ReleaseRecordTest, WriterRefusesContentsNoReaderAccepts) {
  // Each change breaks one rule of otherwise good contents. DATA/db/Items.bin clashes with
  // data\db\items.bin, as case and slash direction do not count in a path key. 1ull << 31 is
  // 2147483648, one more than the largest size in Contents().
  struct Case {
    const char* what;
    void (*change)(patch::ReleaseContents&);
  } const kCases[] = {
      {"a name with a line end", [](patch::ReleaseContents& c) { c.entries[0].name = "a\nb"; }},
      {"a name with ..", [](patch::ReleaseContents& c) { c.entries[0].name = "..\\a"; }},
      {"an empty name", [](patch::ReleaseContents& c) { c.entries[0].name = ""; }},
      {"a name too long",
       [](patch::ReleaseContents& c) { c.entries[0].name = std::string(260, 'n'); }},
      {"two names of one path key",
       [](patch::ReleaseContents& c) { c.entries[0].name = "DATA/db/Items.bin"; }},
      {"a size past a list's", [](patch::ReleaseContents& c) { c.entries[0].size = 1ull << 31; }},
      {"number 0", [](patch::ReleaseContents& c) { c.number = 0; }},
      {"a negative expiry", [](patch::ReleaseContents& c) { c.expires = -1; }},
      {"a data directory with a slash", [](patch::ReleaseContents& c) { c.dataDir = "a/b"; }},
      {"a data directory ..", [](patch::ReleaseContents& c) { c.dataDir = ".."; }},
  };
  for (const Case& c : kCases) {
    patch::ReleaseContents contents = Contents();
    c.change(contents);
    EXPECT_FALSE(ReleaseRecord::Encode(contents, kKey).has_value()) << c.what;
  }
  // A record without entries is good, both to write and to read.
  patch::ReleaseContents empty = Contents();
  empty.entries.clear();
  EXPECT_EQ(ReadStatus(Encoded(empty)), Status::kOk);
}

}  // namespace

namespace {

// The read of a copy proved before makes every check of Read but the signature's: a changed
// signature passes only there, and what the signature does not cover is refused by both.
TEST(ReleaseRecordTest, ReadProvedMakesEveryCheckButTheSignature) {
  const std::string good = Encoded();
  patch::ReleaseContents endorsing = Contents();
  endorsing.nextKey = PublicOf(kOtherKey);
  std::string badSignature = good;
  // The last byte is the line end, so size() - 2 is the signature's last digit. It becomes another
  // hex digit, so the form stays right and only the signature's value is wrong.
  badSignature[badSignature.size() - 2] = badSignature[badSignature.size() - 2] == '0' ? '1' : '0';
  struct Case {
    const char* record;
    std::string text;
    int64_t now;
    Status read;
    Status readProved;
  };
  // The two status columns differ in the changed-signature row only. The out-of-form row is signed
  // again, so that Read too gets to the form instead of stopping at kBadSignature.
  const Case cases[] = {
      {"good", good, kNow, Status::kOk, Status::kOk},
      {"a changed signature", badSignature, kNow, Status::kBadSignature, Status::kOk},
      {"with a next key", Encoded(endorsing), kNow, Status::kOk, Status::kOk},
      {"expired", good, kExpires, Status::kExpired, Status::kExpired},
      {"another key's", Encoded(Contents(), kOtherKey), kNow, Status::kWrongKey, Status::kWrongKey},
      {"the signed body out of form", Resigned(Replaced(good, "number 7", "number 07")), kNow,
       Status::kMalformed, Status::kMalformed},
      {"cut short", good.substr(0, good.size() - 1), kNow, Status::kMalformed, Status::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ReleaseRecord read;
    ReleaseRecord proved;
    EXPECT_EQ(ReleaseRecord::Read(c.text, PublicOf(kKey), c.now, &read), c.read);
    EXPECT_EQ(ReleaseRecord::ReadProved(c.text, PublicOf(kKey), c.now, &proved), c.readProved);
    if (c.readProved == Status::kOk) {
      EXPECT_EQ(proved.Number(), 7u);
      // In the changed-signature row `read` was refused and holds no next key; the text names none
      // either, so the two still agree.
      EXPECT_EQ(proved.NextKey(), read.NextKey());
      EXPECT_EQ(proved.NextKeyEndorsement(), read.NextKeyEndorsement());
      // The file lines, parsed at the first lookup.
      EXPECT_EQ(proved.Find(u"GAME.BIN"), Contents().entries[0]);
      EXPECT_EQ(proved.Entries().size(), Contents().entries.size());
      // A refused read keeps no entries, so the lists can be compared only where Read passed as
      // well.
      if (c.read == Status::kOk) {
        EXPECT_EQ(proved.Entries(), read.Entries());
      }
    }
  }
}

}  // namespace

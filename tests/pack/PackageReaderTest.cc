// PackageReader's verdicts, one row per way a downloaded package can lie, with the status, the
// message the pack has always posted for it, and the bounds: a refused package leaves the
// destination's bytes past its capacity untouched and nothing is read past the package.
#include <functional>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/PackageReader.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using Status = pack::PackageReader::Status;

// Damages a good package in one way per row and holds the reader's answers against a table. Each
// row goes through Check, which judges the length, CRC and sizes, then through Decode, which also
// unpacks the stream, and last through Message, which words the status that came first. The
// offsets below let a row overwrite one field and leave the rest intact. A second test sends
// packages through Decode alone and asks when the stream may be passed on in its stored form. Rows
// share no state: each builds its own bytes, reader and destination.
constexpr size_t kStreamOffset = 884;
// storedSize counts the whole package, header and record included: a package of 1500 bytes cut to
// 1499 still lists 1500 and is refused.
constexpr size_t kRecordStoredSize = 292 + 12;
constexpr size_t kRecordCrc = 292 + 16;
constexpr size_t kRecordSize = 292 + 56;
constexpr size_t kGuard = 16;  // destination bytes past the capacity, never to be written

TEST(PackageReaderTest, EveryRefusalHasItsStatusAndMessage) {
  const std::string plain = TextBytes(4000);
  const std::string good = Package(plain);
  const uint32_t length = static_cast<uint32_t>(good.size());
  // The product with 2065 below stays within 32 bits while the stream is shorter than about 2
  // million bytes, which 4000 bytes of text do not reach.
  const uint32_t streamLength = length - static_cast<uint32_t>(kStreamOffset);
  using Damage = std::function<void(std::string&)>;
  const Damage none = [](std::string&) {};
  // The returned lambda is kept in the table and runs after set has returned, so it copies offset
  // and value; references to them would dangle.
  const auto set = [](size_t offset, uint32_t value) {
    return Damage([=](std::string& p) { Put32(p, offset, value); });
  };
  const struct {
    const char* name;
    Damage damage;
    // Zero means that no CRC is expected and the record's is not compared: with the record changed
    // to 7, Crc(plain) is refused and 0 passes. Rows about sizes and streams pass 0 so that the
    // CRC does not answer first.
    uint32_t expectedCrc;
    // Inclusive: a listed size of 4000 passes with 4000 and is refused with 3999. At 0xFFFFFFFF
    // the capacity itself refuses nothing, so those rows reach the reader's own limits on size.
    uint32_t capacity;
    Status checked;  // Check(expectedCrc, capacity)
    // Repeats Check's refusals and adds the ones that need the stream unpacked. The stream must
    // give exactly the listed size, whatever the room: 4000 bytes against a listed 3999 are
    // kWrongSize even with 5000 bytes to write to.
    Status decoded;  // Decode(expectedCrc, nullptr, dest, capacity)
    std::string message;
  } cases[] = {
      {"whole package", none, Crc(plain), 4000, Status::kOk, Status::kOk, ""},
      {"header and record less one byte", [](std::string& p) { p.resize(883); }, 0, 4000,
       Status::kTooShort, Status::kTooShort, ""},
      {"nothing", [](std::string& p) { p.clear(); }, 0, 4000, Status::kTooShort, Status::kTooShort,
       ""},
      {"other CRC expected", none, Crc("other"), 4000, Status::kCrcMismatch, Status::kCrcMismatch,
       ""},
      {"record CRC changed", set(kRecordCrc, 7), Crc(plain), 4000, Status::kCrcMismatch,
       Status::kCrcMismatch, ""},
      {"record CRC changed, none expected", set(kRecordCrc, 7), 0, 4000, Status::kOk, Status::kOk,
       ""},
      {"storedSize below the stream", set(kRecordStoredSize, 883), 0, 4000, Status::kLengthMismatch,
       Status::kLengthMismatch, "_x.dds package length 883 does not match its file"},
      {"storedSize one past the package", set(kRecordStoredSize, length + 1), 0, 4000,
       Status::kLengthMismatch, Status::kLengthMismatch,
       "_x.dds package length " + std::to_string(length + 1) + " does not match its file"},
      {"package cut one byte short", [](std::string& p) { p.pop_back(); }, 0, 4000,
       Status::kLengthMismatch, Status::kLengthMismatch,
       "_x.dds package length " + std::to_string(length) + " does not match its file"},
      {"size one over the capacity", none, 0, 3999, Status::kSizeRefused, Status::kSizeRefused,
       "_x.dds package size 4000 refused"},
      {"size beyond what the stream can give", set(kRecordSize, streamLength * 2065), 0, 0xFFFFFFFF,
       Status::kSizeRefused, Status::kSizeRefused,
       "_x.dds package size " + std::to_string(streamLength * 2065) + " refused"},
      {"size past the caps", set(kRecordSize, 0xFFFFFFFF), 0, 0xFFFFFFFF, Status::kSizeRefused,
       Status::kSizeRefused, "_x.dds package size 4294967295 refused"},
      {"stream decodes past the listed size", set(kRecordSize, 3999), 0, 5000, Status::kOk,
       Status::kWrongSize, "x.dds File Decompress to mem Error\n"},
      {"stream decodes past a capacity of exactly the size", set(kRecordSize, 3999), 0, 3999,
       Status::kOk, Status::kWrongSize, "x.dds File Decompress to mem Error\n"},
      {"stream decodes short of the listed size", set(kRecordSize, 4001), 0, 5000, Status::kOk,
       Status::kWrongSize, "x.dds File Decompress to mem Error\n"},
      {"stream header asks for a preset dictionary",
       [](std::string& p) {
         // The pair keeps the zlib rule that the header is a multiple of 31 (0x883b = 34875 = 31 *
         // 1125) and has the dictionary flag 0x20 set in its second byte. Check does not look into
         // the stream, so it still answers kOk.
         p[kStreamOffset] = '\x88';
         p[kStreamOffset + 1] = '\x3b';
       },
       0, 4000, Status::kOk, Status::kBadStream, "x.dds File Decompress to mem Error\n"},
      {"trailer flipped", [](std::string& p) { p.back() ^= 0x01; }, 0, 4000, Status::kOk,
       Status::kBadStream, "x.dds File Decompress to mem Error\n"},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    // Exactly the package's bytes on the heap, so a read past them is a sanitizer's finding.
    std::vector<uint8_t> held(bytes.begin(), bytes.end());
    pack::PackageReader reader(held.data(), held.size());
    EXPECT_EQ(reader.Check(c.expectedCrc, c.capacity), c.checked) << c.name;
    // Keeps the 0xFFFFFFFF rows from allocating 4 GiB; the smaller capacities are used as they
    // are.
    const size_t room = c.capacity < 8192 ? c.capacity : 8192;  // the caps refuse the rest
    std::vector<uint8_t> dest(room + kGuard, 0xAA);
    const pack::PackageReader::Decoded decoded =
        reader.Decode(c.expectedCrc, nullptr, dest.data(), static_cast<uint32_t>(room));
    // A row whose capacity was cut to 8192 lists a size far above that, so Decode has to refuse it
    // for its size.
    const Status expected = room < c.capacity ? Status::kSizeRefused : c.decoded;
    EXPECT_EQ(decoded.status, expected) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(dest.begin() + static_cast<ptrdiff_t>(room), dest.end()),
              std::vector<uint8_t>(kGuard, 0xAA))
        << c.name;
    if (decoded.status == Status::kOk) {
      EXPECT_EQ(std::string(dest.begin(), dest.begin() + 4000), plain) << c.name;
      // The CRC handed back is that of the decoded bytes, not the record's: the row with 7 in its
      // record and none expected still gets Crc(plain).
      EXPECT_EQ(decoded.crc, Crc(plain)) << c.name;
    }
    // Check's refusal wins. The decode's status is worded only when Check passed, as for a flipped
    // trailer.
    const Status reported = c.checked != Status::kOk ? c.checked : c.decoded;
    // The length and size messages keep the name's leading underscore and the decode message drops
    // it. The numbers come from the record, so a package cut short reports the length it lists,
    // not the one it has.
    EXPECT_EQ(core::ToNarrow(pack::PackageReader::Message(reported, reader.Record(), u"_x.dds")),
              c.message)
        << c.name;
  }
}

// The stream goes into a split as it is only when the decode proved every byte of it: a
// storedSize that takes in bytes after the trailer, or a stream that does not decode, is not
// the stored form.
TEST(PackageReaderTest, StoredFormIsTheWholeProvedStream) {
  const std::string plain = TextBytes(6000);
  std::string withTail = Package(plain, nullptr, 0) + "tail";
  // Without this the four extra bytes would be refused as kLengthMismatch before the stream is
  // looked at.
  Put32(withTail, kRecordStoredSize, static_cast<uint32_t>(withTail.size()));
  const struct {
    const char* name;
    std::string package;
    const char* password;
    Status status;
    bool stored;
  } cases[] = {
      {"plain, level 9", Package(plain), nullptr, Status::kOk, true},
      {"plain, stored blocks", Package(plain, nullptr, 0), nullptr, Status::kOk, true},
      {"enciphered", Package(plain, u"dawn_owl"), "dawn_owl", Status::kOk, true},
      {"bytes after the trailer", withTail, nullptr, Status::kOk, false},
      {"enciphered, read without the password", Package(plain, u"dawn_owl"), nullptr,
       Status::kBadStream, false},
      {"plain, read with a password", Package(plain), "dawn_owl", Status::kBadStream, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> held(c.package.begin(), c.package.end());
    pack::PackageReader reader(held.data(), held.size());
    // One byte more than the text, so the room is not what stops a decode; the listed size of 6000
    // is.
    std::vector<uint8_t> dest(6001);
    // No CRC is expected, so a missing or needless password has to show in the stream itself, as
    // kBadStream.
    const pack::PackageReader::Decoded decoded =
        reader.Decode(0, c.password, dest.data(), static_cast<uint32_t>(dest.size()));
    EXPECT_EQ(decoded.status, c.status) << c.name;
    // Zero stands for "not the stored form". The row with the tail decodes well and still gets 0,
    // so kOk alone does not allow the stream to be reused.
    EXPECT_EQ(decoded.storedStreamLength, c.stored ? reader.StreamLength() : 0u) << c.name;
  }
}

}  // namespace
}  // namespace pack_test

// PackageFileDecoder gives the whole-buffer reader's verdict on the same package, read from a
// file in pieces: for a package of several pieces, plain and enciphered, whole or damaged in
// each way the stream or record can be. On success the outputs saw exactly the file, the
// decoded bytes and the deciphered stream; an output that refuses, or a file cut under the
// decoder, ends it with its cause.
#include <functional>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "pack/PackageFileDecoder.h"
#include "pack/PackageReader.h"
#include "platform/File.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using Status = pack::PackageReader::Status;
using Failure = pack::PackageFileDecoder::Failure;

// Decodes the same package twice, once from memory with PackageReader and once from a file with
// PackageFileDecoder, and compares the results. The expected verdict is not written in the table:
// the whole-buffer reader supplies it for each row. Collect objects plugged into the decoder's
// outputs record what passed through, and one with a limit serves to break a decode off midway.
constexpr size_t kStreamOffset = 884;
// The position of the record's size field in the package, 292 + 56 = 348, not the length of a
// record. The two record rows overwrite the 32-bit value there.
constexpr size_t kRecordSize = 292 + 56;

// Implements both output interfaces, so one class fits each slot of the decoder.
class Collect final : public pack::StreamOutput, public pack::DecodedBytesObserver {
 public:
  explicit Collect(size_t refuseAfter = SIZE_MAX) : m_refuseAfter(refuseAfter) {}
  bool Write(const uint8_t* bytes, size_t length) override {
    // Refuses a piece as a whole when it would pass the limit and keeps nothing of it; a piece
    // that lands exactly on the limit is still taken.
    if (bytes_.size() + length > m_refuseAfter) return false;
    bytes_.append(reinterpret_cast<const char*>(bytes), length);
    return true;
  }
  // An observer has no way to refuse, so the result is dropped; a limit set here would lose pieces
  // silently.
  void Piece(const uint8_t* bytes, size_t length) override { Write(bytes, length); }
  std::string bytes_;

 private:
  size_t m_refuseAfter;
};

class PackageFileDecoderTest : public PackTest {
 protected:
  // Reuses one file name, so each call replaces the package of the row before.
  platform::File Written(const std::string& bytes) {
    temp.Write("x.pkg", bytes);
    return platform::File::Open("x.pkg", platform::File::Mode::kRead);
  }
};

TEST_F(PackageFileDecoderTest, GivesTheWholeReadersVerdict) {
  // Several input and output pieces: text, noise that stays as stored blocks, then zeros.
  const std::string plain = TextBytes(size_t{1} << 20) + RandomBytes(size_t{700} << 10, 5) +
                            std::string(size_t{2} << 20, '\0');
  const uint32_t size = static_cast<uint32_t>(plain.size());
  using Damage = std::function<void(std::string&)>;
  const struct {
    const char* name;
    Damage damage;
  } cases[] = {
      {"whole", [](std::string&) {}},
      {"bytes past the stream", [](std::string& p) { p += "tail"; }},
      {"cut one byte short", [](std::string& p) { p.pop_back(); }},
      {"header and record only", [](std::string& p) { p.resize(kStreamOffset); }},
      {"a byte flipped mid-stream", [](std::string& p) { p[p.size() / 2] ^= 0x20; }},
      {"trailer flipped", [](std::string& p) { p[p.size() - 1] ^= 0x01; }},
      {"record one byte short of the stream",
       [=](std::string& p) { Put32(p, kRecordSize, size - 1); }},
      {"record one byte past the stream", [=](std::string& p) { Put32(p, kRecordSize, size + 1); }},
  };
  // The cast gives both list elements the type const char16_t*; a bare nullptr beside a string
  // literal would leave the list without a single type to deduce.
  for (const char16_t* password : {static_cast<const char16_t*>(nullptr), u"secret"}) {
    const std::string good = Package(plain, password, 6);
    // Owns the characters key points to, so it has to outlive the loop over the cases.
    const std::string narrow = password ? core::ToNarrow(password) : std::string();
    const char* key = password ? narrow.c_str() : nullptr;
    for (const auto& c : cases) {
      std::string bytes = good;
      c.damage(bytes);
      // The reader gets its own writable copy, so bytes stays exactly what is written to the file
      // and later compared with received.
      std::vector<uint8_t> held(bytes.begin(), bytes.end());
      // One byte of room beyond the true size, and the same limit for both decoders, so the row
      // claiming size + 1 is not refused for lack of space.
      std::vector<uint8_t> dest(size_t{size} + 1);
      pack::PackageReader reader(held.data(), held.size());
      const pack::PackageReader::Decoded whole =
          reader.Decode(Crc(plain), key, dest.data(), size + 1);

      platform::File file = Written(bytes);
      Collect received, decoded, data, stream;
      pack::PackageFileDecoder decoder(file);
      const pack::PackageFileDecoder::Decoded pieces =
          decoder.Decode(Crc(plain), key, size + 1, {&received, &decoded, &data, &stream});
      const std::string row = std::string(c.name) + (password ? ", enciphered" : "");
      EXPECT_EQ(pieces.status, whole.status) << row;
      // Damage in the package shows in status alone; failure stays kNone because reading and
      // writing themselves worked.
      EXPECT_EQ(pieces.failure, Failure::kNone) << row;
      // After a failed decode the outputs may hold pieces already handed on, so only the verdict
      // is compared.
      if (whole.status != Status::kOk) continue;
      EXPECT_EQ(pieces.crc, whole.crc) << row;
      // The two stream lengths may differ only where the whole reader gives a storedStreamLength
      // of zero, and must agree where it does not.
      EXPECT_EQ(pieces.streamLength == reader.StreamLength(), whole.storedStreamLength != 0) << row;
      EXPECT_EQ(received.bytes_, bytes) << row;
      EXPECT_TRUE(decoded.bytes_ == plain && data.bytes_ == plain) << row;
      // Cut to streamLength so that anything collected behind the stream's end does not count.
      EXPECT_EQ(stream.bytes_.substr(0, pieces.streamLength),
                std::string(reader.Stream(), reader.Stream() + pieces.streamLength))
          << row;
    }
  }
}

TEST_F(PackageFileDecoderTest, AnOutputThatRefusesEndsTheDecode) {
  // Noise hardly compresses, so the stream as well as the decoded data runs well past the 1 MiB
  // limit and either output gets to refuse.
  const std::string plain = RandomBytes(size_t{3} << 20, 9);
  const std::string package = Package(plain, nullptr, 1);
  const uint32_t size = static_cast<uint32_t>(plain.size());
  for (const bool refuseData : {true, false}) {
    platform::File file = Written(package);
    Collect refusing(size_t{1} << 20);
    Collect other;
    pack::PackageFileDecoder decoder(file);
    pack::PackageFileDecoder::Outputs outputs;
    outputs.data = refuseData ? &refusing : &other;
    outputs.stream = refuseData ? &other : &refusing;
    const pack::PackageFileDecoder::Decoded r = decoder.Decode(Crc(plain), nullptr, size, outputs);
    EXPECT_EQ(r.status, Status::kBadStream) << refuseData;
    // Tells a refusing output apart from a damaged package, for which the test above expects
    // kNone.
    EXPECT_EQ(r.failure, Failure::kWrite) << refuseData;
    EXPECT_LT(refusing.bytes_.size(), size_t{1} << 20) << refuseData;
  }
}

}  // namespace
}  // namespace pack_test

// Packages held in memory (PackageReader): decoded as the pack decodes them from their file,
// and stored into the pack with their stream kept as it came when the decode proved it the
// pack's stored form.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "pack/PackageReader.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

// PlainStream spells the same password as a narrow string; the two have to change together.
constexpr const char16_t* kPassword = u"dawn_owl";

// The package's stream as the pack stores it: deciphered when made with a password.
std::string PlainStream(const std::string& package, bool enciphered) {
  // The stream follows the 292-byte header and one 592-byte record: 292 + 592 = 884.
  std::string stream = package.substr(884);
  if (enciphered) {
    core::PkStreamCipher().Process("dawn_owl", reinterpret_cast<uint8_t*>(stream.data()),
                                   static_cast<int32_t>(stream.size()),
                                   core::PkStreamCipher::kDecipherInPlace);
  }
  return stream;
}

// Every path under the working folder.
std::set<std::string> Tree() {
  // Holds paths, not contents, so comparing two results shows files created or removed.
  std::set<std::string> paths;
  for (const auto& item : std::filesystem::recursive_directory_iterator(".")) {
    paths.insert(item.path().string());
  }
  return paths;
}

const uint8_t* Bytes(const std::string& text) {
  // The pointer belongs to the string and is good only while that string lives unchanged.
  return reinterpret_cast<const uint8_t*>(text.data());
}

uint8_t* Writable(std::string& text) {
  return reinterpret_cast<uint8_t*>(text.data());
}

class PackBufferTest : public PackTest {
 protected:
  // Made before any test body runs, so the folder is already in the first Tree() a test takes.
  PackBufferTest() { std::filesystem::create_directories("data/db"); }

  // One load both ways: from "data\db\_x.dds" on disk and from `package` in memory.
  struct Outcome {
    bool loaded = false;
    uint32_t crc = 0;
    std::string dest;
    std::vector<std::string> messages;
  };
  Outcome FromFile(const std::string& package, const char16_t* password, uint32_t capacity,
                   uint32_t expectedCrc, const char16_t* name = u"_x.dds") {
    temp.Write("data/db/_x.dds", package);
    Outcome out;
    out.dest.assign(capacity, '\xAA');
    messages.clear();
    out.loaded = ctrl.PackedFileLoad(u".\\data\\db\\", reinterpret_cast<uint8_t*>(out.dest.data()),
                                     capacity, name, password, expectedCrc, &out.crc);
    out.messages = messages;
    std::filesystem::remove("data/db/_x.dds");
    return out;
  }
  // The same package checked and decoded in memory; `name` only names it in the message.
  Outcome FromBuffer(const std::string& package, const char16_t* password, uint32_t capacity,
                     uint32_t expectedCrc, const char16_t* name = u"_x.dds") {
    Outcome out;
    out.dest.assign(capacity, '\xAA');
    std::string bytes = package;
    pack::PackageReader reader(Writable(bytes), bytes.size());
    const std::string key = password ? core::ToNarrow(password) : "";
    const pack::PackageReader::Status status =
        reader
            .Decode(expectedCrc, password ? key.c_str() : nullptr,
                    reinterpret_cast<uint8_t*>(out.dest.data()), capacity)
            .status;
    if (status != pack::PackageReader::Status::kTooShort) out.crc = reader.Record().crc;
    out.loaded = status == pack::PackageReader::Status::kOk;
    const std::u16string message = pack::PackageReader::Message(status, reader.Record(), name);
    if (!message.empty()) out.messages.push_back(core::ToNarrow(message));
    return out;
  }
  // Decodes `package` as the session's decode workers do and stores what it proved; false when
  // the decode or the add fails.
  bool AddPackage(const std::string& package, const char16_t* password, const std::string& data,
                  const char16_t* path) {
    std::string bytes = package;
    pack::PackageReader reader(Writable(bytes), bytes.size());
    std::string dest(data.size() + 1, '\0');
    const std::string key = password ? core::ToNarrow(password) : "";
    const pack::PackageReader::Decoded decoded = reader.Decode(
        0, password ? key.c_str() : nullptr, Writable(dest), static_cast<uint32_t>(dest.size()));
    if (decoded.status != pack::PackageReader::Status::kOk) return false;
    EXPECT_EQ(decoded.crc, Crc(data));
    return ctrl.FileAddPackage(Bytes(dest), static_cast<uint32_t>(data.size()), decoded.crc,
                               decoded.storedStreamLength != 0 ? reader.Stream() : nullptr,
                               decoded.storedStreamLength, path, 1700000000);
  }
  // The bytes the entry's record places in its split.
  std::string StoredStream(const pack::PkgFileInfo* entry) {
    char name[32];
    std::snprintf(name, sizeof name, "pkg/pkg%03d.pkg", entry->splitNo);
    return File(name).substr(entry->dataOffset, entry->storedSize);
  }
};

TEST_F(PackBufferTest, LoadsFromMemoryAsFromItsFile) {
  const std::string text = TextBytes(70000);
  const std::string noise = RandomBytes(5000, 9);
  const auto cut = [](size_t length) { return [=](std::string& p) { p.resize(length); }; };
  const auto set = [](size_t offset, uint32_t value) {
    return [=](std::string& p) { Put32(p, 292 + offset, value); };
  };
  const std::function<void(std::string&)> none = [](std::string&) {};
  const struct {
    const char* name;
    std::string plain;
    const char16_t* password;
    std::function<void(std::string&)> damage;
    int capacityDelta;  // added to the plain length
    uint32_t expectedCrc;
    const char16_t* packageName;
    bool loads;
  } cases[] = {
      {"text", text, nullptr, none, 1, 0, u"_x.dds", true},
      {"text with a password", text, kPassword, none, 0, Crc(text), u"_x.dds", true},
      {"noise with a password", noise, kPassword, none, 7, 0, u"_x.dds", true},
      {"empty file", "", nullptr, none, 0, 0, u"_x.dds", true},
      {"name without the prefix", text, nullptr, none, 1, 0, u"x.dds", false},
      {"other crc expected", text, nullptr, none, 1, Crc("other"), u"_x.dds", false},
      {"destination one byte short", text, nullptr, none, -1, 0, u"_x.dds", false},
      {"cut inside the header", text, nullptr, cut(100), 1, 0, u"_x.dds", false},
      {"cut inside the record", text, nullptr, cut(800), 1, 0, u"_x.dds", false},
      {"cut inside the stream", text, nullptr, cut(1000), 1, 0, u"_x.dds", false},
      {"storedSize below the stream", text, nullptr, set(12, 883), 1, 0, u"_x.dds", false},
      {"size beyond the stream", text, nullptr, set(56, 0x7FFFFFFF), 1, 0, u"_x.dds", false},
      {"size one more", text, nullptr, set(56, 70001), 2, 0, u"_x.dds", false},
      {"stream damaged", text, nullptr, [](std::string& p) { p[890] ^= 0x5A; }, 1, 0, u"_x.dds",
       false},
      {"password missing", text, nullptr, none, 1, 0, u"_x.dds", false},
  };
  for (const auto& c : cases) {
    const bool enciphered = c.password != nullptr || std::string(c.name) == "password missing";
    std::string package = Package(c.plain, enciphered ? kPassword : nullptr);
    c.damage(package);
    const uint32_t capacity = static_cast<uint32_t>(c.plain.size() + c.capacityDelta);
    const std::set<std::string> before = Tree();
    const Outcome file = FromFile(package, c.password, capacity, c.expectedCrc, c.packageName);
    const Outcome buffer = FromBuffer(package, c.password, capacity, c.expectedCrc, c.packageName);
    EXPECT_EQ(file.loaded, c.loads) << c.name;
    if (c.packageName[0] != u'_') continue;  // a file name the reader never sees
    EXPECT_EQ(buffer.loaded, c.loads) << c.name;
    EXPECT_EQ(buffer.crc, file.crc) << c.name;
    EXPECT_EQ(buffer.messages, file.messages) << c.name;
    if (c.loads) {
      EXPECT_EQ(buffer.dest.substr(0, c.plain.size()), c.plain) << c.name;
      EXPECT_EQ(buffer.dest, file.dest) << c.name;
    }
    EXPECT_EQ(Tree(), before) << c.name << ": nothing is written";
  }
}

// Deciphering happens where the package lies, on its stream alone: header, record and any
// bytes past storedSize stay as they came, and the stream becomes the one the pack stores.
TEST_F(PackBufferTest, DecodeDeciphersOnlyTheStreamInPlace) {
  const std::string plain = TextBytes(3000);
  const std::string package = Package(plain, kPassword);
  std::string bytes = package + "tail";
  pack::PackageReader reader(Writable(bytes), bytes.size());
  std::string dest(3000, '\0');
  const pack::PackageReader::Decoded decoded =
      reader.Decode(0, "dawn_owl", Writable(dest), static_cast<uint32_t>(dest.size()));
  ASSERT_EQ(decoded.status, pack::PackageReader::Status::kOk);
  EXPECT_EQ(dest, plain);
  EXPECT_EQ(bytes.substr(0, 884), package.substr(0, 884));
  EXPECT_EQ(bytes.substr(884, package.size() - 884), PlainStream(package, true));
  EXPECT_EQ(bytes.substr(package.size()), "tail");
  EXPECT_EQ(decoded.storedStreamLength, package.size() - 884);
}

// A package whose stream is the stored form of the data goes into the split byte for byte
// (level 0 makes a stream no encoder of the pack would make); any other goes in encoded again.
// Either way the entry reads back whole, before and after a reload.
TEST_F(PackBufferTest, StoresThePackagesStreamWhenItIsTheStoredForm) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  ctrl.SetFastCompression(true);
  const std::string text = TextBytes(90000);
  const std::string noise = RandomBytes(20000, 4);
  std::string withJunk = Package(text, nullptr, 0) + "junk";
  Put32(withJunk, 292 + 12, static_cast<uint32_t>(withJunk.size()));
  const struct {
    const char16_t* path;
    std::string data;
    std::string package;
    const char16_t* password;
    bool kept;  // the package's stream is what the split holds
  } cases[] = {
      {u"data\\db\\a.dds", text, Package(text, nullptr, 0), nullptr, true},
      {u"data\\db\\b.dds", text, Package(text, kPassword, 0), kPassword, true},
      {u"data\\db\\c.dds", noise, Package(noise, kPassword, 9), kPassword, true},
      {u"data\\db\\d.dds", "", Package("", nullptr, 0), nullptr, false},
      // storedSize takes in bytes after the trailer: the stream is not stored with them.
      {u"h.dds", text, withJunk, nullptr, false},
  };
  for (const auto& c : cases) {
    const std::string where = core::ToNarrow(c.path);
    ASSERT_TRUE(AddPackage(c.package, c.password, c.data, c.path)) << where;
    const pack::PkgFileInfo* entry = ctrl.FileFind(c.path);
    ASSERT_NE(entry, nullptr) << where;
    EXPECT_EQ(Read(entry), c.data) << where;
    const std::string expected =
        c.kept ? PlainStream(c.package, c.password != nullptr) : Compress(c.data, 1);
    EXPECT_EQ(StoredStream(entry), expected) << where;
  }
  ASSERT_TRUE(ctrl.IndexSave());
  ASSERT_TRUE(ctrl.IndexLoad());
  for (const auto& c : cases) {
    const std::string where = core::ToNarrow(c.path);
    EXPECT_EQ(Read(ctrl.FileFind(c.path)), c.data) << where;
    uint32_t crc = 0;
    EXPECT_TRUE(ctrl.FileCrcGet(c.path, &crc)) << where;
    EXPECT_EQ(crc, Crc(c.data)) << where;
  }
}

// A live key is refused as FileAdd refuses it: nothing is appended or recorded.
TEST_F(PackBufferTest, LiveKeyIsRefusedWithNothingWritten) {
  temp.Write("pkg/pkg.idx", HeaderBytes());
  ASSERT_TRUE(Open());
  const std::string first = TextBytes(5000);
  ASSERT_TRUE(AddPackage(Package(first, nullptr), nullptr, first, u"data\\x.dds"));
  const std::string split = File("pkg/pkg001.pkg");
  // Records reach the index in batches, so the first one need not be in the file yet; what counts
  // is that the refused add leaves these bytes as they are.
  const std::string index = File("pkg/pkg.idx");
  messages.clear();
  const std::string second = RandomBytes(3000, 2);
  // The same key as "data\x.dds": letter case and the kind of slash make no difference to it.
  EXPECT_FALSE(AddPackage(Package(second, nullptr), nullptr, second, u"Data/X.dds"));
  EXPECT_EQ(File("pkg/pkg001.pkg"), split);
  EXPECT_EQ(File("pkg/pkg.idx"), index);
  // Calling back() on an empty vector is undefined, so the test stops here if the refusal gave no
  // message.
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("is exist"), std::string::npos) << messages.back();
  // The first entry must still be live and hold its own content.
  EXPECT_EQ(Read(ctrl.FileFind(u"data\\x.dds")), first);
}

}  // namespace
}  // namespace pack_test

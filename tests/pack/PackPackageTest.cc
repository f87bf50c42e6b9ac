// Single-file packages: made with PackageBuild, checked against hand-made layouts, unpacked to
// disk and memory, and refused when they lie.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

// Builds packages in memory, compares them byte for byte with hand-laid ones, then stores them
// under a temp folder and unpacks them through the controller. Each unpacking test tries
// extraction to a folder, and two of them also load the same package into a caller's buffer, so
// the two routes can be held to the same verdict. The fixture's crc member carries the reported
// checksum between calls, and SetExtractDir has to run before an extraction whose output is looked
// up.
constexpr const char16_t* kPassword = u"dawn_owl";
constexpr const char16_t* kSetupName = u"c_syssetup.ini";

class PackageTest : public PackTest {
 protected:
  // PackedFileLoad of "<folder>/_c_syssetup.ini" into a buffer of `capacity` bytes.
  bool Load(const char* folder, const char16_t* password, std::string* out, uint32_t capacity,
            uint32_t expectedCrc = 0) {
    // The 0xAA fill makes an untouched destination recognisable: after a refused load the tests
    // expect the buffer to equal this fill over its whole length.
    out->assign(capacity, '\xAA');
    const std::u16string wideFolder = core::ToWide(folder) + u"\\";
    return ctrl.PackedFileLoad(wideFolder.c_str(), reinterpret_cast<uint8_t*>(out->data()),
                               capacity, u"_c_syssetup.ini", password, expectedCrc, &crc);
  }
  // Keeps its value from one call to the next inside a test, so a check that must prove a call set
  // it needs a reset first.
  uint32_t crc = 0;
};

// Ties the package format to fixed offsets: a 292-byte header, a 592-byte record and the stream
// from 884. The compression level has to be the same in Package and Compress, or the streams would
// differ.
TEST_F(PackageTest, LayoutIsHeaderRecordStream) {
  const std::string plain = TextBytes(3000);
  const std::string package = Package(plain, nullptr, 9, kSetupName);
  const std::string stream = Compress(plain, 9);
  Record r;
  r.dataOffset = 884;
  r.recordOffset = 292;
  // Counts the whole package from its first byte, not the stream alone: a stream of 500 bytes
  // gives 1384.
  r.storedSize = static_cast<uint32_t>(884 + stream.size());
  r.crc = Crc(plain);
  r.timeCreate = r.timeAccess = r.timeWrite = 1700000000;
  r.size = 3000;
  r.name = "c_syssetup.ini";
  r.splitNo = 0;
  EXPECT_EQ(package, HeaderBytes() + RecordBytes(r) + stream);

  std::string enciphered = stream;
  // Enciphers the copy in place, leaving its length unchanged, so it can be compared directly with
  // what follows offset 884.
  core::PkStreamCipher().Process("dawn_owl", reinterpret_cast<uint8_t*>(enciphered.data()),
                                 static_cast<int32_t>(enciphered.size()),
                                 core::PkStreamCipher::kEncipherInPlace);
  EXPECT_EQ(Package(plain, kPassword, 9, kSetupName).substr(884), enciphered);
}

// Only packages under "\data\db" (or "map.nif") are deciphered, and only with a password.
TEST_F(PackageTest, PasswordIsAppliedWhereThePathAsksForIt) {
  const std::string plain = TextBytes(5000);
  // The rows cross path, package state and password. Under \data\db a password given for a plain
  // package spoils a good stream, so row four fails; outside it the password is ignored, so row
  // five unpacks the plain package and row six meets a stream still enciphered.
  const struct {
    const char* folder;
    bool enciphered;
    const char16_t* password;
    bool unpacks;
  } cases[] = {
      {"new_gamedata\\data\\db", true, kPassword, true},
      {"new_gamedata\\data\\db", false, nullptr, true},
      {"new_gamedata\\data\\db", true, nullptr, false},
      {"new_gamedata\\data\\db", false, kPassword, false},
      {"new_gamedata\\data", false, kPassword, true},
      {"new_gamedata\\data", true, kPassword, false},
  };
  for (const auto& c : cases) {
    const std::string where = std::string(c.folder) + "|" + (c.enciphered ? "enciphered" : "plain");
    std::string folder = c.folder;
    // Only the path used to write the file gets forward slashes; c.folder keeps its backslashes
    // because the cipher rule looks for the game's separator.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    temp.Write(folder + "/_c_syssetup.ini",
               Package(plain, c.enciphered ? kPassword : nullptr, 9, kSetupName));
    std::string out;
    EXPECT_EQ(Load(c.folder, c.password, &out, 5000), c.unpacks) << where;
    EXPECT_EQ(out, c.unpacks ? plain : std::string(5000, '\xAA')) << where;
    EXPECT_EQ(crc, Crc(plain)) << where;

    ctrl.SetExtractDir(u"new_gamedata\\out");
    const std::u16string wideFolder = core::ToWide(c.folder);
    // Removes the previous row's output, which would otherwise still be there if this extraction
    // wrote nothing.
    std::filesystem::remove("new_gamedata/out/c_syssetup.ini");
    EXPECT_EQ(ctrl.PackedFileExtract(c.password, &crc, u"_c_syssetup.ini", wideFolder.c_str(), 0),
              c.unpacks)
        << where;
    // A bad stream leaves an empty output file.
    EXPECT_EQ(File("new_gamedata/out/c_syssetup.ini"), c.unpacks ? plain : "") << where;
  }
}

// The call order matters. The name without a leading underscore is refused before crc is set, so
// it still holds its initial 0. A wrong expected CRC is refused too, but only after the package's
// own CRC has been reported, and no output file appears.
TEST_F(PackageTest, ExtractChecksNameAndCrc) {
  temp.Write("dl/_a.txt", Package("abc", nullptr, 9, u"a.txt"));
  temp.Write("dl/a.txt", Package("abc", nullptr, 9, u"a.txt"));
  ctrl.SetExtractDir(u"out\\deep");
  EXPECT_FALSE(ctrl.PackedFileExtract(nullptr, &crc, u"a.txt", u"dl", 0));
  EXPECT_EQ(crc, 0u);
  EXPECT_FALSE(ctrl.PackedFileExtract(nullptr, &crc, u"_a.txt", u"dl", Crc("abd")));
  EXPECT_EQ(crc, Crc("abc"));
  EXPECT_FALSE(temp.Exists("out/deep/a.txt"));
  crc = 0;
  // An expected CRC of 0 switches the comparison off: the package's CRC is not 0 and the call
  // still succeeds.
  EXPECT_TRUE(ctrl.PackedFileExtract(nullptr, &crc, u"_a.txt", u"dl", 0));
  EXPECT_EQ(crc, Crc("abc"));
  EXPECT_EQ(File("out/deep/a.txt"), "abc");
  EXPECT_TRUE(ctrl.PackedFileExtract(nullptr, &crc, u"_a.txt", u"dl", Crc("abc")));
}

// Packages come from the network: every lie in the record or the file is refused before
// anything is allocated or copied, and the destination stays untouched.
TEST_F(PackageTest, LyingPackagesAreRefused) {
  const std::string plain = TextBytes(4000);
  const std::string good = Package(plain, nullptr, 9, kSetupName);
  const uint32_t length = static_cast<uint32_t>(good.size());
  // Returns a damage function that overwrites one 32-bit record field. The offset counts from the
  // record's start, so 12 is storedSize at file offset 304 and 56 is size at 348.
  const auto set = [](size_t offset, uint32_t value) {
    return [=](std::string& p) { Put32(p, 292 + offset, value); };
  };
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    // Chosen so that the intended check does the refusing: a claimed size of 4001 fits into 5000
    // bytes, which leaves the mismatch for decompression to find.
    uint32_t capacity;
    bool loads;
    // Differs from loads only for the short destination: extraction has no caller's buffer to
    // outgrow.
    bool extracts;
    const char* message;  // part of the message posted on the way out
  } cases[] = {
      {"sound package", [](std::string&) {}, 4000, true, true, ""},
      {"destination one byte short", [](std::string&) {}, 3999, false, true, "size 4000 refused"},
      {"storedSize below the stream offset", set(12, 883), 4000, false, false, "length 883"},
      {"storedSize past the file", set(12, length + 1), 4000, false, false, "does not match"},
      {"storedSize huge", set(12, 0xFFFFFFFF), 4000, false, false, "does not match"},
      {"size huge", set(56, 0xFFFFFFFF), 8192, false, false, "size 4294967295 refused"},
      {"size beyond the stream", set(56, (length - 884) * 2065), 8192, false, false, "refused"},
      {"size larger than the stream holds", set(56, 4001), 5000, false, false, "Decompress"},
      {"size smaller than the stream holds", set(56, 3999), 5000, false, false, "Decompress"},
      {"stream damaged", [](std::string& p) { p[900] ^= 0x55; }, 4000, false, false, "Decompress"},
      {"file cut inside the record", [](std::string& p) { p.resize(800); }, 4000, false, false, ""},
      {"file cut inside the stream",
       [](std::string& p) {
         p.resize(p.size() - 10);
         // Makes storedSize agree with the shortened file again. Without this the length check
         // would refuse the package and the cut stream would never reach decompression.
         Put32(p, 292 + 12, static_cast<uint32_t>(p.size()));
       },
       4000, false, false, "Decompress"},
  };
  ctrl.SetExtractDir(u"out");
  for (const auto& c : cases) {
    std::string package = good;
    c.damage(package);
    temp.Write("dl/_c_syssetup.ini", package);
    std::string out;
    // Cleared before each of the two calls, so that messages.back() cannot come from an earlier
    // one.
    messages.clear();
    EXPECT_EQ(Load("dl", nullptr, &out, c.capacity), c.loads) << c.name;
    EXPECT_EQ(out, c.loads ? plain : std::string(c.capacity, '\xAA')) << c.name;
    const std::string posted = messages.empty() ? "" : messages.back();
    EXPECT_NE(posted.find(c.message), std::string::npos) << c.name << ": " << posted;
    // An empty expected text means that nothing may be posted. The search above cannot show this,
    // since an empty string is found in any text.
    EXPECT_EQ(messages.empty(), *c.message == 0) << c.name;
    messages.clear();
    EXPECT_EQ(ctrl.PackedFileExtract(nullptr, &crc, u"_c_syssetup.ini", u"dl", 0), c.extracts)
        << c.name;
    if (!c.extracts) {
      EXPECT_EQ(messages.empty() ? "" : messages.back(), posted) << c.name;
    }
  }
}

}  // namespace
}  // namespace pack_test

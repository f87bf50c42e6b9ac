/*
 * Checks the launch report from its parts up to the request a server receives: the MD5 helper, the
 * code read from locate.ini, the signed address and the event letter, then whole sends to a local
 * server or a refusing port. The sending tests depend on process-wide state (clock, banners,
 * deployment settings), which the fixture prepares before each test. They judge a send by the
 * targets the server saw and by the text of UpgradeErrorReport.txt.
 */
#include "report/LaunchReport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <string>
#include <vector>

#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "report/ErrorReport.h"
#include "report/Md5.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"

namespace report {
namespace {

constexpr char kKey[] = "k3y0k3y1k3y2k3y3k3y4k3y5k3y6k3y7";
// Appears as literal text in the expected addresses and signatures below, so changing it means
// computing those again.
constexpr int64_t kFixedTime = 1709647629;

int64_t FixedClock() {
  return kFixedTime;
}

// The query's fields in order, as "key=value" texts.
std::vector<std::string> Fields(const std::string& target) {
  // Empty fields are kept: "/?a=1&os=" gives "a=1" and "os=", and a trailing '&' adds an empty
  // last field, which is why the loop runs while start <= size. A target without '?' gives one
  // empty field.
  std::vector<std::string> fields;
  const size_t question = target.find('?');
  std::string query = question == std::string::npos ? "" : target.substr(question + 1);
  size_t start = 0;
  while (start <= query.size()) {
    const size_t amp = query.find('&', start);
    fields.push_back(
        query.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return fields;
}

// MD5 in one call of libcrypto's digest API, apart from the code under test.
std::string ReferenceMd5(const std::string& text) {
  // The buffer fits any digest; EVP_Digest sets length to the 16 bytes of MD5, which become 32
  // lower-case hex digits. hex holds two digits and the terminating null.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  char hex[3];
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

TEST(Md5, KnownDigests) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text).value_or("none"), c.digest) << c.text;
}

TEST(LaunchReport, LocateLines) {
  // The last two cases pin the piece length of 519. In the first, 519 'x' fill a piece without
  // '=', so "L=ru" is read as a line of its own. In the second, "L=" and 517 'y' make exactly 519,
  // so "zz" falls into the next piece and is not part of the value.
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"comment then key = code", "// locale of this install\nLocate =  jp \t\r\n", "jp"},
      {"hash comment", "#Locate=xx\nLocate=kr\n", "kr"},
      {"// anywhere makes a comment", "Locate=http://x\nLocate=tw\n", "tw"},
      {"empty value is an empty code", "Locate=\nLocate=de\n", ""},
      {"empty value after CR LF too", "Locate=\r\nLocate=de\n", ""},
      {"a piece without = goes on", "Locate\nLocate=de\n", "de"},
      {"= as the first character only", "=fr\nLocate=es\n", "es"},
      {"leading = skipped, next = splits", "==a=cn\n", "cn"},
      {"no =", "Locate fr\n", "US"},
      {"value after the first =", "a=b=c\n", "b=c"},
      {"blank value is a value", "Locate=   \nLocate=de\n", ""},
      {"no line", "", "US"},
      {"a line goes on as a new piece after 519 characters", std::string(519, 'x') + "L=ru\n",
       "ru"},
      {"a value ends with its piece", "L=" + std::string(517, 'y') + "zz\n", std::string(517, 'y')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::ToNarrow(ParseLocate(c.text)), c.expected) << c.name;
  }
}

TEST(LaunchReport, LoadLocateReadsTheWorkingFolder) {
  testing_support::TempFolder temp;
  // With no locate.ini the code falls back to "US". The second call must see the file written in
  // between, so the first answer may not be cached.
  EXPECT_EQ(LoadLocate(), u"US");
  temp.Write("locate.ini", "// comment\r\nLocate = br\r\n");
  EXPECT_EQ(LoadLocate(), u"br");
}

TEST(LaunchReport, RequestMatchesAnIndependentVector) {
  // Signature of "001" "001a2b3c4d5e" "TS01" "US" "1709647629" and the key, computed apart.
  const LaunchLogRequest request =
      BuildLaunchLogRequest("I", platform::MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, u"US",
                            kFixedTime, "http://log.test", kKey);
  EXPECT_EQ(request.address,
            "http://log.test?mark=001&log=I&mac=001a2b3c4d5e&pid=TS01&locate=US&time=1709647629"
            "&sign=b6f901ff560b9cd3a1d2f0d4d0290837&os=");

  // No adapter, a time past 2038 (low 32 bits, signed), an unencoded code.
  const LaunchLogRequest late =
      BuildLaunchLogRequest("U", std::nullopt, u"jp", 0x80000000LL, "http://log.test", kKey);
  // 0x80000000 is 2147483648, one more than a signed 32-bit number holds, so it wraps to
  // -2147483648, and the signature covers that wrapped text. A missing adapter is sent as twelve
  // zeros.
  EXPECT_EQ(late.address,
            "http://log.test?mark=001&log=U&mac=000000000000&pid=TS01&locate=jp"
            "&time=-2147483648&sign=b4b95d0912502c4ac45b970492ec78d6&os=");
}

TEST(LaunchReport, EventByType) {
  // The match is exact: a different case or a trailing space gives the empty event, just as
  // "launch" does.
  const std::map<std::u16string, std::string> expected = {
      {u"inst", "I"},  {u"inst_full", "I"}, {u"uninst", "U"}, {u"uninst_full", "U"},
      {u"launch", ""}, {u"", ""},           {u"INST", ""},    {u"inst ", ""}};
  for (const auto& [type, event] : expected) {
    EXPECT_EQ(LaunchLogEvent(type), event) << core::ToNarrow(type);
  }
}

class LaunchReportSend : public testing::Test {
 protected:
  void SetUp() override {
    SetLaunchLogClock(&FixedClock);
    ResetBannersForTest();
    // Copied before a test changes the settings, so that TearDown() can put them back for the
    // tests that follow in this process.
    saved_ = core::Deployment();
  }
  void TearDown() override {
    SetLaunchLogClock(nullptr);
    core::SetDeployment(saved_);
  }
  void UseServer(const std::string& address) {
    // Starts from the saved settings, not the current ones, so repeated calls in one test do not
    // build on each other.
    core::DeploymentSettings settings = saved_;
    settings.launchLogServer = address;
    settings.launchLogKey = kKey;
    core::SetDeployment(settings);
  }
  std::string Report() const {
    // A report not yet written reads as empty, so a search in it fails as an ordinary expectation.
    return temp_.Exists("UpgradeErrorReport.txt") ? temp_.Read("UpgradeErrorReport.txt") : "";
  }

  testing_support::TempFolder temp_;
  core::DeploymentSettings saved_;
};

TEST_F(LaunchReportSend, SignedQueryReachesTheServerAndIsLogged) {
  testing_support::LocalHttpServer server;
  ASSERT_FALSE(server.address().empty());
  UseServer(server.address());

  SendLaunchLog(u"inst", u"US");
  SendLaunchLog(u"inst_full", u"US");
  SendLaunchLog(u"launch", u"US");
  const std::vector<std::string> targets = server.Targets();
  ASSERT_EQ(targets.size(), 2u) << "launch sends nothing";
  EXPECT_EQ(targets[0], targets[1]) << "inst_full sends what inst sends";

  const std::vector<std::string> fields = Fields(targets[0]);
  // Has to be an ASSERT: the lines below index up to fields[7].
  ASSERT_EQ(fields.size(), 8u) << targets[0];
  EXPECT_EQ(targets[0].substr(0, 2), "/?");
  EXPECT_EQ(fields[0], "mark=001");
  EXPECT_EQ(fields[1], "log=I");
  // The address depends on the machine, so only its form is checked, twelve lower-case hex digits;
  // the same text then goes into the expected signature.
  const std::string mac = fields[2].substr(4);
  EXPECT_EQ(fields[2].substr(0, 4), "mac=");
  EXPECT_EQ(mac.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(mac.size(), 12u);
  EXPECT_EQ(fields[3], "pid=TS01");
  EXPECT_EQ(fields[4], "locate=US");
  EXPECT_EQ(fields[5], "time=1709647629");
  // The signature covers mark, mac, pid, locate and time as bare values in that order, then the
  // key. The log and os fields are not part of it.
  EXPECT_EQ(fields[6], "sign=" + ReferenceMd5("001" + mac + "TS01US1709647629" + kKey));
  EXPECT_EQ(fields[7], "os=");

  // The request target begins with "/?", while the logged address has '?' straight after the
  // server address, so the slash is dropped before comparing.
  const std::string entry = "Send LaunchLog OK [" + server.address() + targets[0].substr(1) + "]";
  const std::string report = Report();
  // The second send's entry is the same text: it is counted, not written again.
  EXPECT_NE(report.find("Mesg:\t --\r\n" + entry), std::string::npos) << report;
  // Looks for two entries directly after one another, the form a repeated write would take.
  EXPECT_EQ(report.find("Mesg:\t --\r\n" + entry + "Mesg:\t --\r\n" + entry), std::string::npos)
      << report;
  EXPECT_EQ(report.find(kKey), std::string::npos) << "the key is never written";
}

TEST_F(LaunchReportSend, FailuresAreLoggedWithTheAddress) {
  testing_support::RefusingPort refusing;
  ASSERT_FALSE(refusing.address().empty());
  UseServer(refusing.address());
  SendLaunchLog(u"uninst", u"US");
  const std::string report = Report();
  EXPECT_NE(report.find("Send LaunchLog Failed [" + refusing.address() + "?mark=001&log=U&mac="),
            std::string::npos)
      << report;

  // Refused before sending: no server configured, or a code too long for the address.
  core::SetDeployment(saved_);
  // With the saved settings the server address is empty, so the logged address begins at '?'.
  SendLaunchLog(u"inst", u"US");
  EXPECT_NE(Report().find("Send LaunchLog Failed [?mark=001&log=I&"), std::string::npos);
  testing_support::LocalHttpServer server;
  UseServer(server.address());
  // The send is refused before any request leaves, so the server sees no target, yet the failure
  // is still logged. The searched text includes this server's address, so the earlier failures
  // cannot satisfy it.
  SendLaunchLog(u"inst", std::u16string(200, u'x'));
  EXPECT_TRUE(server.Targets().empty());
  EXPECT_NE(Report().find("Send LaunchLog Failed [" + server.address() + "?mark=001&log=I&"),
            std::string::npos);
  // Covers all three failures above, since they share one report file.
  EXPECT_EQ(Report().find(kKey), std::string::npos);
}

}  // namespace
}  // namespace report

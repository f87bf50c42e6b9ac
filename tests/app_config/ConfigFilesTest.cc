/*
 * Feeds literal texts and byte records to the launcher's configuration readers and compares the
 * fields they fill with expected values. The parsing tests hand strings straight to the parsers,
 * while the tests that go through files create a TempFolder first and let the readers find or
 * write their files there. ReadLauncherMod() leaves its result in shared settings that
 * LauncherMod() returns, so it must run again after a file changes. Expected fallback values come
 * mostly from core::Deployment(), so those checks follow the deployment in force.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/CSelectIDCDlg.h"
#include "app/LauncherMod.h"
#include "app/ServerRecord.h"
#include "core/Deployment.h"
#include "core/PkStreamCipher.h"
#include "core/TextCodec.h"
#include "tests/support/TempFolder.h"

namespace app {
namespace {

using testing_support::TempFolder;

TEST(LauncherMod, LinesAsTheLauncherReadsThem) {
  const struct {
    const char* name;
    const char* text;
    // Selects the single field a row checks, so one table can test different settings through
    // `s.*c.member`.
    int LauncherModSettings::*member;
    int expected;
  } cases[] = {
      {"blanks and = after the first =", "OPT_TIMEOUT  =  = 120\r\n", &LauncherModSettings::timeout,
       120},
      {"comment line names a key", "#OPT_TIMEOUT=1\n", &LauncherModSettings::timeout, 60},
      {"connect time-out is not the time-out", "OPT_CONNECTTIMEOUT=9\n",
       &LauncherModSettings::timeout, 60},
      {"connect time-out set", "OPT_CONNECTTIMEOUT=9\n", &LauncherModSettings::connectTimeout, 9},
      {"key after other text", "set Connect_Mode=3\n", &LauncherModSettings::connectMode, 3},
      {"no digits", "Connect_Mode=x\n", &LauncherModSettings::connectMode, 0},
      {"no =", "OPT_HEADER 1\n", &LauncherModSettings::header, 0},
      {"leading line break", "\nOPT_NOSIGNAL=0", &LauncherModSettings::noSignal, 0},
      {"huge number saturates", "OPT_TIMEOUT=99999999999999999999\n", &LauncherModSettings::timeout,
       2147483647},
      {"last line wins", "OPT_TIMEOUT=1\nOPT_TIMEOUT=2\n", &LauncherModSettings::timeout, 2},
  };
  for (const auto& c : cases) {
    // Each row starts from fresh defaults. The comment-line row expects the default 60, which a
    // value left by an earlier row would spoil.
    LauncherModSettings s = DefaultLauncherMod();
    ParseLauncherMod(c.text, &s);
    EXPECT_EQ(s.*c.member, c.expected) << c.name;
  }
}

TEST(LauncherMod, TextsRunToTheLineEndAndMissingFileKeepsDefaults) {
  TempFolder temp;
  // Nothing has been written to the folder yet, so this read has to end with the defaults.
  ReadLauncherMod();
  EXPECT_EQ(LauncherMod().noProxy, "*");
  EXPECT_EQ(LauncherMod().webLogin, core::Deployment().webLogin);
  // The second value contains "=" and a blank: it starts after the first "=" and runs up to the CR
  // LF, so "?y=1 z" must survive whole.
  temp.Write("launchermod.ini",
             "OPT_NOPROXY = localhost,127.0.0.1\r\nOPT_WEB_LOGIN=https://a.example/x?y=1 z\r\n");
  ReadLauncherMod();  // found in any letter case
  EXPECT_EQ(LauncherMod().noProxy, "localhost,127.0.0.1");
  EXPECT_EQ(LauncherMod().webLogin, "https://a.example/x?y=1 z");
}

TEST(ServerRecord, RoundTripAndBuiltInFallbacks) {
  TempFolder temp;
  // packMode is false here because the built-in fallback is true: a reader that wrongly fell back
  // would fail the check below.
  const ServerRecord record{"127.0.0.1:8080/patch", "live", "UpgradeClient US", false};
  const ServerRecordBytes bytes = EncodeServerRecord(record, core::Deployment().recordPassword);
  // The iterator pair copies the whole record, including zero bytes, at which a C string would
  // end.
  temp.Write("UpgradeClient.bin", std::string(bytes.begin(), bytes.end()));

  ServerSettings s = ReadServerRecord("UpgradeClient.bin");
  EXPECT_EQ(core::ToNarrow(s.serverAddress), "127.0.0.1:8080/patch");
  EXPECT_EQ(core::ToNarrow(s.baseAddress), "http://127.0.0.1:8080/patch/live");
  EXPECT_FALSE(s.packMode);

  // One byte too few makes the record unusable as a whole; the result must equal that of a missing
  // file.
  temp.Write("short.bin", std::string(bytes.begin(), bytes.end() - 1));
  for (const char* path : {"short.bin", "missing.bin"}) {
    s = ReadServerRecord(path);
    EXPECT_EQ(core::ToNarrow(s.baseAddress),
              "http://" + core::Deployment().patchServer + "/" + core::Deployment().remoteFolder);
    EXPECT_TRUE(s.packMode) << path;
  }
}

TEST(ServerRecord, PackModeIsASignedByte) {
  // As signed bytes 128 is -128 and 255 is -1. Only values above zero turn pack mode on, so both
  // give false, while 1 and 127 give true.
  for (const auto& [byte, packMode] :
       {std::pair{0, false}, {1, true}, {127, true}, {128, false}, {255, false}}) {
    ServerRecordBytes plain{};
    plain[server_record::kPackModeOffset] = static_cast<uint8_t>(byte);
    // The record is enciphered by hand because a true or false packMode passed to
    // EncodeServerRecord could not express bytes such as 128.
    core::PkStreamCipher cipher;
    cipher.Process(core::Deployment().recordPassword.c_str(), plain.data(), plain.size(),
                   core::PkStreamCipher::kEncipherInPlace);
    EXPECT_EQ(DecodeServerRecord(plain, core::Deployment().recordPassword).packMode, packMode)
        << byte;
  }
}

TEST(ServerRecord, LocaleInfoHoldsTheBuiltInRecord) {
  TempFolder temp;
  WriteLocaleInfo();
  const std::string file = temp.Read("locale.info");
  // ASSERT, not EXPECT: the copy below writes file.size() bytes into a fixed-size array, so a
  // longer file must end the test here.
  ASSERT_EQ(file.size(), server_record::kRecordSize);
  ServerRecordBytes bytes;
  std::copy(file.begin(), file.end(), bytes.begin());
  const ServerRecord r = DecodeServerRecord(bytes, "quartzpen");
  EXPECT_EQ(r.serverAddress, core::Deployment().patchServer);
  EXPECT_EQ(r.remoteFolder, "release");
  EXPECT_EQ(r.zoneLabel, "UpgradeClient US");
  EXPECT_TRUE(r.packMode);
  // Fields are NUL-padded: an over-long server text keeps its terminator.
  const ServerRecord longName{std::string(300, 'h'), "f", "z", true};
  // Of the 300 letters 127 come back, which with the terminator makes 128 bytes.
  EXPECT_EQ(DecodeServerRecord(EncodeServerRecord(longName, "k"), "k").serverAddress.size(), 127u);
}

// Save keeps only the sign of its number (3 gives 1, -3 gives -1), while Select keeps the number
// itself.
TEST(SelectIdc, SaveAndSelect) {
  const struct {
    const char* text;
    int save;
    int select;
  } cases[] = {
      {"Save=3\nSelect=2\n", 1, 2},
      {"Save = -3\r\n", -1, 0},
      {"Select_5\n", 0, 5},  // "_" separates tokens
      {"[IDC]\nSave=1 // a comment\n", 1, 0},
      {"[Save=1]\n", 0, 0},  // a section line is skipped
      {"Save\nSelect\n", 0, 0},
      {"// Save=1\n", 0, 0},
  };
  for (const auto& c : cases) {
    // A new object for each row, so the rows expecting 0 can't see numbers from the row before.
    CSelectIDCDlg idc;
    idc.ParseIdc(c.text);
    EXPECT_EQ(idc.m_nSave, c.save) << c.text;
    EXPECT_EQ(idc.m_nSelect, c.select) << c.text;
  }
  TempFolder temp;
  temp.Write("IDC.ini", "Select=4\n");
  CSelectIDCDlg idc;
  idc.ReadIdc();
  EXPECT_EQ(idc.m_nSelect, 4);
}

TEST(Deployment, OverridesByKey) {
  core::DeploymentSettings s;
  // The result counts applied lines: patchServer, PACKBLOCKKEY (keys match in any letter case) and
  // packMode make 3. The comment, the unknown key and the line without "=" are passed over.
  EXPECT_EQ(core::ApplyDeploymentOverrides(
                "# operator settings\r\npatchServer = patch.example.net:21/game\r\n"
                "PACKBLOCKKEY=abcdefg\nunknown=1\nno equals\npackMode=0\n",
                &s),
            3);
  EXPECT_EQ(s.patchServer, "patch.example.net:21/game");
  EXPECT_EQ(s.packBlockKey, "abcdefg");
  EXPECT_FALSE(s.packMode);
  // A key the text doesn't mention keeps its default.
  EXPECT_EQ(s.recordPassword, "quartzpen");
}

// Only "0" leaves the transport plain: a mistyped value never turns protection off.
TEST(Deployment, HttpsTransportIsOnForAnyValueButZero) {
  const struct {
    const char* text;
    bool https;
  } cases[] = {
      {"httpsTransport=1\n", true},
      {"HTTPSTRANSPORT = 1\r\n", true},
      {"httpsTransport=yes\n", true},
      {"httpsTransport=\n", true},
      {"httpsTransport=0\n", false},
      {"# httpsTransport=1\n", false},
      {"httpsTransport=1\nhttpsTransport=0\n", false},
  };
  for (const auto& c : cases) {
    core::DeploymentSettings s;
    core::ApplyDeploymentOverrides(c.text, &s);
    EXPECT_EQ(s.httpsTransport, c.https) << c.text;
  }
  core::DeploymentSettings s;
  EXPECT_EQ(core::ApplyDeploymentOverrides("caFile = certs/ours.pem\r\n", &s), 1);
  EXPECT_EQ(s.caFile, "certs/ours.pem");
  // HTTPS is off by default, and naming a CA file doesn't turn it on.
  EXPECT_FALSE(s.httpsTransport);
}

}  // namespace
}  // namespace app

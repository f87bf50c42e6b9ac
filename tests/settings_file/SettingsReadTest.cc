// What reading a "client.ini" does to the values: one table of files, each with the values it
// must give (or none for a file that must change nothing).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "settings/SettingsReader.h"
#include "tests/settings_file/SettingsTestSupport.h"

namespace settings {
namespace {

// Feeds small "client.ini" texts to ApplySettingsFile and compares the outcome with the defaults
// plus the changes each case names. The file format is an array of objects whose members put the
// value before the key. Line builds one such object and File wraps the objects in the array; a
// single loop then runs the whole table. A file that parses may still change nothing, while one
// with a syntax error must be refused whole, even if good members came before the error.
struct ReadCase {
  const char* name;
  std::string file;
  // What ApplySettingsFile must return. It is about syntax only: "[]" and members with unknown
  // keys are still valid.
  bool valid;
  // The expected changes to the defaults; nothing for an invalid file.
  std::function<void(SettingValues&)> expect;
};

// The value is pasted in as it stands, so a text has to bring its own quotes: Line("3",
// "ViewRange") gives {3<tab>:"ViewRange"}, while Line("\"3\"", "ViewRange") gives the string "3".
// This also lets cases pass broken values such as 03 or yes.
std::string Line(const std::string& value, const std::string& key) {
  return "{" + value + "\t:\"" + key + "\"}";
}

// Adds only the brackets. Callers write the commas between members themselves, which is how the
// trailing comma case is made.
std::string File(const std::string& members) {
  return "[" + members + "]";
}

// For valid files that must leave the defaults as they are. Invalid files have a null `expect`
// instead.
void Nothing(SettingValues&) {}

TEST(SettingsFileRead, EdgeCases) {
  const std::string x300(300, 'x');
  const ReadCase cases[] = {
      // Clamps and conversions.
      {"ViewRange 9 is 5", File(Line("9", "ViewRange")), true, [](auto& v) { v.ViewRange = 5; }},
      {"ViewRange 0 is 1", File(Line("0", "ViewRange")), true, [](auto& v) { v.ViewRange = 1; }},
      {"ScreenFrequency 59 is 60", File(Line("59", "ScreenFrequency")), true, Nothing},
      {"ScreenFrequency 75 stays", File(Line("75", "ScreenFrequency")), true,
       [](auto& v) { v.ScreenFrequency = 75; }},
      {"Gamma -7.5 is -4", File(Line("-7.5", "Gamma")), true, [](auto& v) { v.Gamma = -4; }},
      {"volumes into 0..1", File(Line("1.5", "BGMVolume") + "," + Line("-0.5", "SoundVolume")),
       true, [](auto& v) { v.BGMVolume = 1, v.SoundVolume = 0; }},
      {"Gamma NaN text is the low end", File(Line("\"nan\"", "Gamma")), true,
       [](auto& v) { v.Gamma = -4; }},
      {"MouseSpeed 99 is 20", File(Line("99", "MouseSpeed")), true,
       [](auto& v) { v.MouseSpeed = 20; }},
      {"ShineBtns keeps three bits", File(Line("13", "ShineBtns")), true,
       [](auto& v) { v.ShineBtns = 5; }},
      {"FontSizeScroll reads a number", File(Line("\"1e2\"", "FontSizeScroll")), true,
       [](auto& v) { v.FontSizeScroll = 3; }},
      {"ChannelFontSizeScroll reads atol", File(Line("\"1e2\"", "ChannelFontSizeScroll")), true,
       [](auto& v) { v.ChannelFontSizeScroll = 1; }},
      {"2.7 is integer 2", File(Line("2.7", "MountID")), true, [](auto& v) { v.MountID = 2; }},
      {"integers saturate",
       File(Line("-2147483649", "MountID") + "," + Line("4294967295", "UIStyle")), true,
       [](auto& v) { v.MountID = INT_MIN, v.UIStyle = INT_MAX; }},
      {"flag 5 is 1, 0.5 is 0", File(Line("5", "SaveTga") + "," + Line("0.5", "PPSepia")), true,
       [](auto& v) { v.SaveTga = 1, v.PPSepia = 0; }},
      {"a text that is no number is 0", File(Line("\"high\"", "Direct3D")), true,
       [](auto& v) { v.Direct3D = 0; }},
      {"keys only read", File(Line("7", "Level") + "," + Line("70.5", "CameraViewAngle")), true,
       [](auto& v) { v.Level = 2, v.CameraViewAngle = 70.5f; }},
      {"marker flags", File(Line("0", "ZMF_Auction") + "," + Line("\"7\"", "ZMF_NormalTrader")),
       true, [](auto& v) { v.ZmfFlags[ZMF_Auction] = false, v.ZmfFlags[ZMF_NormalTrader] = true; }},
      // String "3" and number 3 alike.
      {"string 3", File(Line("\"3\"", "SceneTexture")), true, [](auto& v) { v.SceneTexture = 3; }},
      {"number 3", File(Line("3", "SceneTexture")), true, [](auto& v) { v.SceneTexture = 3; }},
      // Duplicates, order, what counts.
      {"last of a duplicate wins", File(Line("1", "ViewRange") + "," + Line("3", "ViewRange")),
       true, [](auto& v) { v.ViewRange = 3; }},
      {"several members in one object, comment skipped",
       File("{3:\"ViewRange\",\"comment\",2:\"SceneShadow\"}"), true,
       [](auto& v) { v.ViewRange = 3, v.SceneShadow = 2; }},
      {"members that do not count",
       File("{true:\"ViewRange\"},{null:\"ViewRange\"},{[3]:\"ViewRange\"},{{}:\"ViewRange\"},"
            "{3:4},{3:[\"ViewRange\"]},{\"ViewRange\"}"),
       true, Nothing},
      {"elements that are no objects", File("1,\"x\",[{3:\"ViewRange\"}],null"), true, Nothing},
      {"keys are case-sensitive", File(Line("3", "viewrange")), true, Nothing},
      {"white space anywhere", " \r\n[ \t{ 3 \t: \"ViewRange\" , \"c\" } ] \r\n\t", true,
       [](auto& v) { v.ViewRange = 3; }},
      {"empty array", "[]", true, Nothing},
      // The mute settings.
      {"BGMMute 1 then SFXMute 0", File(Line("1", "BGMMute") + "," + Line("0", "SFXMute")), true,
       [](auto& v) { v.BGMMute = 1; }},
      {"SoundMute sets all three", File(Line("1", "SoundMute")), true,
       [](auto& v) { v.SoundMute = v.BGMMute = v.SFXMute = 1; }},
      // Keys that differ between reading and writing.
      {"written keys of two settings are not read",
       File(Line("0", "UITextureCacheing") + "," + Line("1", "FilterFinished")), true, Nothing},
      {"their read keys",
       File(Line("0", "UITextureCaching") + "," + Line("1", "RecommendEventFilterFinished")), true,
       [](auto& v) { v.UITextureCaching = 0, v.FilterFinished = 1; }},
      {"byte settings are not read", File(Line("0", "DepthOfFieldMode")), true, Nothing},
      // Texts.
      {"escaped quote and backslash", File(Line(R"("a\"b\\c")", "Account")), true,
       [](auto& v) { v.Account = "a\"b\\c"; }},
      {"bytes from 0x80 kept", File(Line("\"\xB0O\xA6\xED\xFF\"", "Account")), true,
       [](auto& v) { v.Account = "\xB0O\xA6\xED\xFF"; }},
      {"escapes and a surrogate pair to UTF-8",
       File(Line(R"("\u00e9\ud83d\ude00\t\/")", "ChannelConfig")), true,
       [](auto& v) { v.ChannelConfig = "\xC3\xA9\xF0\x9F\x98\x80\t/"; }},
      {"a number as text", File(Line("-12", "HotkeyFunction") + "," + Line("0.5", "HotkeyChannel")),
       true, [](auto& v) { v.HotkeyFunction = "-12", v.HotkeyChannel = "0.500000"; }},
      {"texts over 259 bytes are cut", File(Line("\"" + x300 + "\"", "Account")), true,
       [&](auto& v) { v.Account = x300.substr(0, 259); }},
      {"long number texts", File(Line("1e300", "ViewRange") + "," + Line("-1e300", "MouseSpeed")),
       true, [](auto& v) { v.ViewRange = 5, v.MouseSpeed = 1; }},
      // Files that change nothing.
      {"root is an object", "{\"a\":1}", false, nullptr},
      {"only white space", " \r\n", false, nullptr},
      {"empty", "", false, nullptr},
      {"text after the array", File(Line("3", "ViewRange")) + " x", false, nullptr},
      {"second array", "[][]", false, nullptr},
      {"unclosed", "[" + Line("3", "ViewRange"), false, nullptr},
      {"trailing comma", File(Line("3", "ViewRange") + ","), false, nullptr},
      {"good member, then bad syntax", File(Line("3", "ViewRange") + ",{3 4}"), false, nullptr},
      {"control byte in a string", File(Line("\"a\x01\"", "Account")), false, nullptr},
      {"lone high surrogate", File(Line(R"("\ud83d")", "Account")), false, nullptr},
      {"leading zero", File(Line("03", "ViewRange")), false, nullptr},
      {"bare word", File(Line("yes", "ViewRange")), false, nullptr},
      {"nested too deep", File(std::string(100, '[') + std::string(100, ']')), false, nullptr},
  };
  // Failures are reported by case name and do not end the loop, so one run shows every case that
  // is off.
  for (const ReadCase& c : cases) {
    // Both start from the defaults; `got` is changed by the reader and `want` by the case.
    SettingValues got;
    SettingValues want;
    EXPECT_EQ(ApplySettingsFile(c.file, &got), c.valid) << c.name;
    // Calling an empty std::function throws, so invalid cases skip this and `want` stays at the
    // defaults.
    if (c.expect) c.expect(want);
    // Also checked when the file was refused: in "good member, then bad syntax" the ViewRange of 3
    // comes before the error and still must not show up in `got`.
    EXPECT_EQ(Describe(got), Describe(want)) << c.name;
  }
  // "%f" of 1e300 has 307 characters.
  SettingValues v;
  // A number read into a text setting is written out in full, as 0.5 became "0.500000" above. The
  // result here is longer than 259 bytes, so it must be cut like a quoted text; its first digits
  // show that no exponent form was used.
  ASSERT_TRUE(ApplySettingsFile(File(Line("1e300", "Account")), &v));
  EXPECT_EQ(v.Account.size(), 259u);
  EXPECT_EQ(v.Account.substr(0, 4), "1000");
}

}  // namespace
}  // namespace settings

/*
 * Checks how the list of registry paths is parsed from text and which file it is read from.
 * ParseRegPath is fed strings directly, while ReadRegPathFile works on files in a temp folder and
 * depends on whether IDC.ini exists there. Describe turns the entries into one string, so that a
 * whole result is compared at once.
 */
#include "app/RegPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "tests/support/TempFolder.h"

namespace app {
namespace {

// "name|path" per entry, joined with ";".
std::string Describe(const std::vector<RegPathEntry>& entries) {
  std::string out;
  for (const RegPathEntry& entry : entries) {
    if (!out.empty()) out += ";";
    out += core::ToNarrow(entry.valueName) + "|" + core::ToNarrow(entry.keyPath);
  }
  return out;
}

TEST(RegPath, LinesAsTheStartUpReadsThem) {
  // A line counts only if its key is exactly "key_value" and it has two comma-separated fields;
  // otherwise it is dropped without an error. Quotes protect a comma or = inside them but remain
  // part of the field, and blanks after the = are kept too. In the last row the first 1023
  // characters form a line of their own, so the rest, "key_value=A,K", is read as a fresh line.
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"the default entry", "key_value=InstallPath,SOFTWARE\\Tessmoor\n",
       "InstallPath|SOFTWARE\\Tessmoor"},
      {"CR LF and last line without break", "key_value=A,K1\r\nkey_value=B,K2", "A|K1;B|K2"},
      {"blank before key_value", "key_value =A,K\n", ""},
      {"blank after the =", "key_value= A,K\n", " A|K"},
      {"key in other letter case", "Key_Value=A,K\n", ""},
      {"quoted second field keeps = and quotes", "key_value=\"A=1\",K\n", "\"A=1\"|K"},
      {"quoted comma stays in the field", "key_value=\"A,B\",K\n", "\"A,B\"|K"},
      {"quoted comma with a third part", "key_value=\"A,B\",K,L\n", ""},
      {"quoted comma, two fields", "key_value=A,\"K,L\"\n", "A|\"K,L\""},
      {"two = outside quotes", "key_value=A,K=x\n", ""},
      {"one field only", "key_value=A\n", ""},
      {"other keys ignored", "# comment\nother=A,K\n\nkey_value=B,L\n", "B|L"},
      {"UTF-8 text", "key_value=Pfad\xC3\xA4,SOFTWARE\\M\xC3\xBC\n",
       "Pfad\xC3\xA4|SOFTWARE\\M\xC3\xBC"},
      {"line over 1023 characters continues as the next line",
       std::string(1023, 'x') + "key_value=A,K\n", "A|K"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(ParseRegPath(c.text)), c.expected) << c.name;
  }
}

TEST(RegPath, IdcIniSelectsTheSecondFileAndMissingFileIsFalse) {
  testing_support::TempFolder temp;
  std::vector<RegPathEntry> entries;
  EXPECT_FALSE(ReadRegPathFile(&entries));
  EXPECT_TRUE(entries.empty());

  // Written with capitals on purpose: RegPathFileName returns the fixed name "./regpath.ini", and
  // opening it must still find this file.
  temp.Write("RegPath.ini", "key_value=Plain,K\n");
  temp.Write("regpath_1.ini", "key_value=Idc,K\n");
  EXPECT_EQ(RegPathFileName(), "./regpath.ini");
  EXPECT_TRUE(ReadRegPathFile(&entries));
  EXPECT_EQ(Describe(entries), "Plain|K") << "found in any letter case";

  // Empty, because its existence alone switches to the second file, even though RegPath.ini is
  // still there.
  temp.Write("IDC.ini", "");
  // Emptied before each further read, so that the comparison shows just what that read delivered.
  entries.clear();
  EXPECT_EQ(RegPathFileName(), "./regpath_1.ini");
  EXPECT_TRUE(ReadRegPathFile(&entries));
  EXPECT_EQ(Describe(entries), "Idc|K");

  temp.Write("regpath_1.ini", "nothing here\n");
  entries.clear();
  EXPECT_TRUE(ReadRegPathFile(&entries)) << "an opened file is true without entries";
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace app

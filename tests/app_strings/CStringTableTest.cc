/*
 * Looks up keys through app::CStringTable and checks both the text returned and the alert raised
 * for it. The OwnTable tests parse a small table afresh and pass it to each accessor, while the
 * EmbeddedStrings tests construct accessors without a table and so read the process-wide one.
 * Where alerts matter, a RecordingMessageBoxHost must exist before the first lookup, because it
 * captures the boxes; its list keeps growing, so the table-driven tests compare the count before
 * and after each lookup. In those tables an empty result goes together with exactly one alert.
 */
#include "app/CStringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/StringTableParser.h"
#include "core/TextCodec.h"
#include "tests/app_strings/RecordingMessageBoxHost.h"

namespace {

using testing_support::RecordingMessageBoxHost;

std::string Narrow(const char16_t* text) {
  return core::ToNarrow(text);
}

// The key comes first and is not quoted, so an empty key gives a text that starts with the blank
// before "not found". This holds only while the whole text fits in 2047 units; longer ones are
// cut.
std::string AlertText(const std::u16string& key) {
  return core::ToNarrow(key) + " not found!!! , check stringtable.ini";
}

void ExpectAlert(const platform::MessageBoxRequest& box, const std::u16string& key) {
  EXPECT_EQ(box.text, AlertText(key));
  EXPECT_EQ(box.caption, "Alert Message ...");
  EXPECT_EQ(box.buttons, platform::MessageButtons::kOk);
  EXPECT_EQ(box.icon, platform::MessageIcon::kNone);
}

struct LookupCase {
  std::u16string key;
  std::u16string text;  // what GetText yields
  bool alert;
};

// Lookups through an accessor over a table of our own, so every kind of stored text is there.
class OwnTable : public ::testing::Test {
 protected:
  // The source string dies when SetUp returns, so the tests rely on the table holding its own
  // copies. IDS_ZERO, IDS_EMPTY and IDS_BLANK cover the border between a usable text and one that
  // counts as missing.
  void SetUp() override {
    const std::u16string text =
        u"IDS_OK\t\t=Confirm\r\nIDS_CANCEL\t\t=Cancel\r\nIDS_ZERO\t\t=0%\r\nIDS_EMPTY\t\t=\r\n"
        u"IDS_BLANK\t\t= \r\nIDS_DIGIT\t\t=1\r\n";
    app::ParseStringTable(text.data(), text.size(), m_table);
  }

  core::TinyMap<core::Tinystr> m_table;
  // Built with the fixture, so it is the current host before a test body makes its first accessor,
  // and each test starts with no boxes.
  RecordingMessageBoxHost m_host;
};

TEST_F(OwnTable, LookupsYieldTheTextOrAlert) {
  // IDS_ZERO is in the table with the text 0%, yet its lookup alerts like a missing key, as does
  // the empty IDS_EMPTY. A single blank and the digit 1 are ordinary texts. Keys must match
  // exactly: another case or one trailing blank is a miss.
  const std::vector<LookupCase> cases = {
      {u"IDS_OK", u"Confirm", false},   {u"IDS_BLANK", u" ", false}, {u"IDS_DIGIT", u"1", false},
      {u"IDS_ZERO", u"", true},         {u"IDS_EMPTY", u"", true},   {u"IDS_MISSING", u"", true},
      {u"ids_ok", u"", true},           {u"IDS_OK ", u"", true},     {u"", u"", true},
      {u"IDS_\uFF2F\uFF2E", u"", true},
  };
  app::CStringTable strings(m_table);
  for (const LookupCase& c : cases) {
    const size_t before = m_host.Boxes().size();
    EXPECT_EQ(Narrow(strings.GetText(c.key.c_str())), core::ToNarrow(c.text))
        << Narrow(c.key.c_str());
    const std::vector<platform::MessageBoxRequest> boxes = m_host.Boxes();
    // An assertion rather than an expectation, because boxes.back() below is undefined on an empty
    // vector.
    ASSERT_EQ(boxes.size(), before + (c.alert ? 1 : 0)) << Narrow(c.key.c_str());
    if (c.alert) ExpectAlert(boxes.back(), c.key);
  }
}

TEST_F(OwnTable, EveryMissAlertsAgain) {
  app::CStringTable strings(m_table);
  strings.GetText(u"IDS_MISSING");
  strings.GetText(u"IDS_MISSING");
  EXPECT_EQ(m_host.Boxes().size(), 2u);
}

TEST_F(OwnTable, AlertTextIsCutTo2047Units) {
  app::CStringTable strings(m_table);
  // The cut falls inside the key: 2047 of its 3000 units fill the alert, so nothing of the "not
  // found" suffix is left.
  const std::u16string key(3000, u'K');
  EXPECT_EQ(Narrow(strings.GetText(key.c_str())), "");
  ASSERT_EQ(m_host.Boxes().size(), 1u);
  EXPECT_EQ(m_host.Boxes()[0].text, std::string(2047, 'K'));
}

TEST_F(OwnTable, ThePointerShowsTheLatestLookup) {
  app::CStringTable strings(m_table);
  // GetText returns the same address for each lookup on one accessor, so a later call replaces
  // what an earlier pointer shows: Confirm, then Cancel, then nothing after the miss. Callers that
  // need a text for longer must copy it.
  const char16_t* first = strings.GetText(u"IDS_OK");
  EXPECT_EQ(strings.GetText(u"IDS_CANCEL"), first);
  EXPECT_EQ(Narrow(first), "Cancel");
  strings.GetText(u"IDS_MISSING");
  EXPECT_EQ(Narrow(first), "");
  // Another accessor has its own text.
  app::CStringTable other(m_table);
  other.GetText(u"IDS_OK");
  EXPECT_EQ(Narrow(first), "");
}

// The process-wide table, loaded from the embedded resource by the first accessor.
TEST(EmbeddedStrings, LookupsYieldTheShippedTexts) {
  RecordingMessageBoxHost host;
  // The key with a blank and a tab at its end is found only with them, since that mix is not cut
  // off as padding. IDS_NORMAL has its own name as its text, which must not be taken for a miss.
  const std::vector<LookupCase> cases = {
      {u"IDS_OK", u"Confirm", false},
      {u"IDS_VIDEO_DLG", u"Graphics", false},
      {u"IDS_LOADING", u"File Reading...", false},
      {u"IDS_AA_LV1", u"Low", false},
      {u"IDS_FILESIZE_ERR", u"Filesize error \\n", false},
      {u"IDS_ERR_INVALID_INTERNET \t", u"Download: %s(%ld/%ld). Retry %d times before stopping.",
       false},
      {u"IDS_ERR_INVALID_INTERNET", u"", true},
      {u"IDS_ON", u"\uFF2F\uFF2E", false},
      {u"IDS_OFF", u"\uFF2F\uFF26\uFF26", false},
      {u"IDS_FPSLOCK_V3", u"120", false},
      {u"IDS_NORMAL", u"IDS_NORMAL", false},
      {u"IDS_Ok", u"", true},
  };
  app::CStringTable strings;
  for (const LookupCase& c : cases) {
    const size_t before = host.Boxes().size();
    EXPECT_EQ(Narrow(strings.GetText(c.key.c_str())), core::ToNarrow(c.text))
        << Narrow(c.key.c_str());
    const std::vector<platform::MessageBoxRequest> boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), before + (c.alert ? 1 : 0)) << Narrow(c.key.c_str());
    if (c.alert) ExpectAlert(boxes.back(), c.key);
  }
}

TEST(EmbeddedStrings, SendMailNamesTheFileAndTheSupportAddress) {
  app::CStringTable strings;
  const std::string text = Narrow(strings.GetText(u"IDS_SENDMAIL"));
  EXPECT_NE(text.find("%s"), std::string::npos) << text;
  EXPECT_NE(text.find("support@moonridge.example"), std::string::npos) << text;
  // The text ends in a backslash and the letter n, two characters, not in a line feed.
  EXPECT_TRUE(text.ends_with("\\n")) << text;
}

// Each test runs in its own process, so here the first accessors are made on several threads
// at once: one of them loads, all of them see the whole table.
TEST(EmbeddedStrings, FirstConstructionsOnSeveralThreadsLoadOnce) {
  RecordingMessageBoxHost host;
  // Sized before the threads start, so no element moves while they hold the reference. Each thread
  // writes only its own element, and the joins below come before the first read, so no lock is
  // needed.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      app::CStringTable strings;
      for (int round = 0; round < 200; ++round) {
        // Even threads ask for one key and odd ones for another, so a text buffer shared between
        // accessors could show up as the wrong text.
        seen[i] = Narrow(strings.GetText(i % 2 ? u"IDS_OK" : u"IDS_LOADING"));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i % 2 ? "Confirm" : "File Reading...") << i;
  }
  // A thread that saw a partly loaded table would have missed its key and left a box here.
  EXPECT_TRUE(host.Boxes().empty());
}

}  // namespace

/*
 * Checks the launcher's registry, a text file that stands in for the Windows one, at two levels.
 * RegistryContents holds keys and values in memory and converts them to and from text;
 * RegistryStore applies single reads and changes to the file. The store tests run in an
 * XdgSandbox, so the default path lies in a temporary config folder. Between them they fix the
 * file format, the matching of names regardless of case, when the file is written, and what
 * happens with a damaged file or several writers.
 */
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/startup_platform/XdgSandbox.h"

namespace platform {
namespace {

using startup_test::XdgSandbox;
constexpr auto kMachine = RegistryHive::kLocalMachine;
constexpr auto kClasses = RegistryHive::kClassesRoot;

// Folds status and data into one string, so that one comparison covers both: the data on success,
// otherwise the status number in angle brackets, such as "<1>".
std::string Read(const RegistryStore& store, RegistryHive hive, std::string_view key,
                 std::string_view name) {
  std::string data;
  const RegistryStatus status = store.ReadValue(hive, key, name, &data);
  return status == RegistryStatus::kOk ? data
                                       : "<" + std::to_string(static_cast<int>(status)) + ">";
}

TEST(RegistryContents, TextRoundTripKeepsAwkwardBytes) {
  RegistryContents contents;
  contents.AddKey(kClasses, "CorvaneTSM\\shell\\open\\command");
  contents.SetValue(kClasses, "CorvaneTSM\\shell\\open\\command", "", "/g/my game/Launcher.exe %1");
  // Key and value names contain the format's own special characters, [ ] = and %, which must be
  // escaped to be read back.
  contents.AddKey(kMachine, "SOFTWARE\\Tes[s]moor=");
  // The length is given because the data has a NUL inside. The literal has seven characters, so 8
  // also takes in its closing NUL, and the data ends with one.
  contents.SetValue(kMachine, "SOFTWARE\\Tes[s]moor=", "a=b%c", std::string("x\n\r\ty\0z", 8));
  const std::string text = contents.ToText();
  EXPECT_EQ(text.rfind("# launcher registry 1\n[HKEY_CLASSES_ROOT\\CorvaneTSM]\n", 0), 0u)
      << "parents are listed first: " << text;

  RegistryContents back;
  // 0 means that the whole text was read; line numbers start at 1, so it cannot be mistaken for a
  // bad line.
  ASSERT_EQ(RegistryContents::FromText(text, &back), 0u) << text;
  EXPECT_EQ(back.ToText(), text);
  // Looked up in other letter case than it was stored in, as is the value name below.
  const RegistryKey* key = back.FindKey(kMachine, "software\\TES[S]MOOR=");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(RegistryContents::FindValue(*key, "A=B%C"), nullptr);
  EXPECT_EQ(RegistryContents::FindValue(*key, "a=b%c")->data, std::string("x\n\r\ty\0z", 8));
  EXPECT_EQ(back.keys().size(), 6u);  // four protocol keys, SOFTWARE and its child
}

TEST(RegistryContents, BrokenTextNamesTheFirstBadLine) {
  const struct {
    const char* name;
    std::string_view text;
    size_t badLine;
  } cases[] = {
      {"empty file", "", 1},
      {"wrong header", "# launcher registry 2\n", 1},
      {"value before any key", "# launcher registry 1\nA=b\n", 2},
      {"unknown hive", "# launcher registry 1\n[HKEY_USERS\\X]\n", 2},
      {"key without hive separator", "# launcher registry 1\n[HKEY_CLASSES_ROOT]\n", 2},
      {"empty key name", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A\\\\B]\n", 2},
      {"unclosed key", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A\n", 2},
      {"line that is neither", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A]\nnothing\n", 3},
      {"cut escape", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A]\nx=%4\n", 3},
      {"bad hex", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A]\nx=%zz\n", 3},
      {"unescaped bracket", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A]\nx=]\n", 3},
      {"unescaped control", "# launcher registry 1\n[HKEY_CLASSES_ROOT\\A]\nx=\t\n", 3},
  };
  for (const auto& c : cases) {
    RegistryContents contents;
    // Put in beforehand to show that a failed parse leaves the contents empty, with neither old
    // keys nor those read before the bad line.
    contents.AddKey(kMachine, "Stale");
    EXPECT_EQ(RegistryContents::FromText(c.text, &contents), c.badLine) << c.name;
    EXPECT_TRUE(contents.keys().empty()) << c.name;
  }
  // A blank line is skipped, and a lone "=" is valid: a value with an empty name and empty data.
  RegistryContents fine;
  EXPECT_EQ(
      RegistryContents::FromText("# launcher registry 1\n\n[HKEY_CLASSES_ROOT\\A]\n=\n", &fine),
      0u);
}

TEST(RegistryStore, FollowsTheRegistryRulesStartUpReliesOn) {
  XdgSandbox sandbox;
  RegistryStore store(RegistryStore::DefaultPath());
  EXPECT_EQ(store.path(), (sandbox.config() / "moonridge-launcher" / "registry").string());

  EXPECT_EQ(store.KeyExists(kMachine, "SOFTWARE\\Tessmoor"), RegistryStatus::kNotFound);
  EXPECT_EQ(store.SetValue(kMachine, "SOFTWARE\\Tessmoor", "InstallPath", "/g"),
            RegistryStatus::kNotFound)
      << "a value needs its key";
  // Neither the lookup nor the refused change may create the file.
  EXPECT_FALSE(sandbox.temp().Exists("config/moonridge-launcher/registry"));

  ASSERT_EQ(store.CreateKey(kMachine, "SOFTWARE\\Tessmoor"), RegistryStatus::kOk);
  EXPECT_EQ(store.KeyExists(kMachine, "SOFTWARE"), RegistryStatus::kOk) << "parents are created";
  EXPECT_EQ(store.KeyExists(kClasses, "SOFTWARE"), RegistryStatus::kNotFound) << "hives apart";
  EXPECT_EQ(store.SetValue(kMachine, "SOFTWARE\\Tessmoor", "InstallPath", "/g/one"),
            RegistryStatus::kOk);
  // Hits the value written just before in spite of the other case. The file text below shows that
  // the first spelling of key and value stays and only the data is replaced.
  EXPECT_EQ(store.SetValue(kMachine, "software\\tessmoor", "INSTALLPATH", "/g/two"),
            RegistryStatus::kOk);
  EXPECT_EQ(store.CreateKey(kMachine, "SOFTWARE\\TESSMOOR"), RegistryStatus::kOk);
  EXPECT_EQ(Read(store, kMachine, "SOFTWARE\\Tessmoor", "InstallPath"), "/g/two");
  EXPECT_EQ(Read(store, kMachine, "SOFTWARE\\Tessmoor", "Other"), "<1>");
  EXPECT_EQ(sandbox.temp().Read("config/moonridge-launcher/registry"),
            "# launcher registry 1\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessmoor]\nInstallPath=/g/two\n");

  // The leading backslash makes the first key name empty, which is not allowed.
  EXPECT_EQ(store.CreateKey(kMachine, "\\SOFTWARE"), RegistryStatus::kBadName);
  EXPECT_EQ(store.SetValue(kMachine, "SOFTWARE", "x", std::string(70000, 'a')),
            RegistryStatus::kTooLarge);
}

TEST(RegistryStore, ChangesThatChangeNothingWriteNothing) {
  XdgSandbox sandbox;
  RegistryStore store(RegistryStore::DefaultPath());
  ASSERT_EQ(store.CreateKey(kMachine, "SOFTWARE\\Tessmoor"), RegistryStatus::kOk);
  ASSERT_EQ(store.SetValue(kMachine, "SOFTWARE\\Tessmoor", "InstallPath", "/g"),
            RegistryStatus::kOk);
  // Every write renames a new file over the old one, so the inode tells whether it was written.
  const auto inode = [&] {
    // Zeroed, so a failed stat yields inode 0 and not a random number. The lambda returns a value,
    // which rules out ASSERT_EQ here.
    struct stat st = {};
    EXPECT_EQ(stat(store.path().c_str(), &st), 0);
    return st.st_ino;
  };
  // The rows share one store and run in order: "the same data" must come before the row that
  // changes "/g" to "/h", or it would be a real change.
  const struct {
    const char* name;
    bool (*change)(RegistryStore&);
    bool writes;
  } cases[] = {
      {"the same data",
       [](RegistryStore& s) {
         return s.SetValue(kMachine, "SOFTWARE\\Tessmoor", "InstallPath", "/g") ==
                RegistryStatus::kOk;
       },
       false},
      {"an existing key",
       [](RegistryStore& s) {
         return s.CreateKey(kMachine, "SOFTWARE\\Tessmoor") == RegistryStatus::kOk;
       },
       false},
      {"an existing parent key",
       [](RegistryStore& s) { return s.CreateKey(kMachine, "SOFTWARE") == RegistryStatus::kOk; },
       false},
      {"other data",
       [](RegistryStore& s) {
         return s.SetValue(kMachine, "SOFTWARE\\Tessmoor", "InstallPath", "/h") ==
                RegistryStatus::kOk;
       },
       true},
      {"a new value",
       [](RegistryStore& s) {
         // Empty data still makes a new value, so this has to be written.
         return s.SetValue(kMachine, "SOFTWARE\\Tessmoor", "Other", "") == RegistryStatus::kOk;
       },
       true},
      {"a new key",
       [](RegistryStore& s) {
         return s.CreateKey(kMachine, "SOFTWARE\\Tessmoor\\Child") == RegistryStatus::kOk;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row. The old file still exists while its replacement is made, so the two
    // numbers differ; across several writes a freed number could come back.
    const ino_t before = inode();
    EXPECT_TRUE(c.change(store));
    EXPECT_EQ(inode() != before, c.writes);
  }
  EXPECT_EQ(Read(store, kMachine, "SOFTWARE\\Tessmoor", "InstallPath"), "/h");
}

TEST(RegistryStore, CorruptFileIsKeptAndChangesAreRefused) {
  XdgSandbox sandbox;
  const std::string broken = "# launcher registry 1\n[HKEY_LOCAL_MACHINE\\A]\ngarbage\n";
  sandbox.temp().Write("config/moonridge-launcher/registry", broken);
  RegistryStore store(RegistryStore::DefaultPath());
  // Key A stands before the bad line, yet it is not served: one bad line makes the whole file
  // unusable.
  EXPECT_EQ(store.KeyExists(kMachine, "A"), RegistryStatus::kCorrupt);
  EXPECT_EQ(store.CreateKey(kMachine, "B"), RegistryStatus::kCorrupt);
  // The refused change must leave the file byte for byte as it was, so nothing in it is lost.
  EXPECT_EQ(sandbox.temp().Read("config/moonridge-launcher/registry"), broken);

  // Folders cannot be created under /proc, not even by root, so the write fails for any user.
  RegistryStore unwritable("/proc/version-store/registry");
  EXPECT_EQ(unwritable.CreateKey(kMachine, "B"), RegistryStatus::kIoError);
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
  XdgSandbox sandbox;
  RegistryStore setup(RegistryStore::DefaultPath());
  // SetValue does not create keys, so K has to exist before the writers start.
  ASSERT_EQ(setup.CreateKey(kMachine, "K"), RegistryStatus::kOk);
  constexpr int kWriters = 3;
  constexpr int kValues = 10;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      RegistryStore store(RegistryStore::DefaultPath());  // each its own lock descriptor
      for (int i = 0; i < kValues; ++i) {
        // The status is not looked at here; a failed or lost write shows in the last loop. Each
        // change replaces the whole file, so two writers that read the same old state would drop
        // one of the values.
        store.SetValue(kMachine, "K", "v" + std::to_string(w) + "_" + std::to_string(i), "x");
      }
    });
  }
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "v" + std::to_string(w) + "_" + std::to_string(i);
      // All 30 values, v0_0 to v2_9, are read through the store opened before the writers ran, so
      // it must also see changes made through other stores.
      EXPECT_EQ(Read(setup, kMachine, "K", name), "x") << name;
    }
  }
}

}  // namespace
}  // namespace platform

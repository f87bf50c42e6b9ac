// Where the start-up records the game folder: the regpath entries or the default value, and
// the registered folder a start through the URL protocol moves to.
#include "app/InstallRegistration.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/startup_platform/XdgSandbox.h"

namespace app {
namespace {

using platform::RegistryHive;
using platform::RegistryStatus;
using platform::RegistryStore;

struct Value {
  std::string key;
  std::string name;
};

// The read status is ignored on purpose of the callers' checks: they only ask whether the text
// equals the folder, so a value that cannot be read counts as not written.
std::string Read(const RegistryStore& store, const Value& value) {
  std::string data;
  store.ReadValue(RegistryHive::kLocalMachine, value.key, value.name, &data);
  return data;
}

TEST(InstallRegistration, WritesTheFolderIntoEachRegpathEntryOrTheDefault) {
  struct File {
    const char* name;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    // These must hold the folder afterwards. The untouched ones may hold anything else or be
    // missing.
    std::vector<Value> written;
    std::vector<Value> untouched;
  };
  const Value defaultValue{"SOFTWARE\\Tessmoor", "InstallPath"};
  // In the second case the indented line is skipped, and the comma inside the quotes does not
  // split the name from the key, while the quotes stay part of the value name. Beside idc.ini only
  // regpath_1.ini counts. A file without entries writes no folder at all, so the default is for a
  // missing file only.
  const Case cases[] = {
      {"no regpath file", {}, {defaultValue}, {}},
      {"regpath.ini",
       {{"regpath.ini",
         "key_value=GamePath,SOFTWARE\\Other\r\n"
         " key_value=Ignored,SOFTWARE\\Blank\r\n"
         "key_value=\"Install,Path\",SOFTWARE\\Quoted\n"}},
       {{"SOFTWARE\\Other", "GamePath"}, {"SOFTWARE\\Quoted", "\"Install,Path\""}},
       {defaultValue, {"SOFTWARE\\Blank", "Ignored"}}},
      {"regpath_1.ini beside idc.ini",
       {{"idc.ini", "[IDC]\n"},
        {"regpath.ini", "key_value=GamePath,SOFTWARE\\Other\n"},
        {"regpath_1.ini", "key_value=Second,SOFTWARE\\Zone\n"}},
       {{"SOFTWARE\\Zone", "Second"}},
       {defaultValue, {"SOFTWARE\\Other", "GamePath"}}},
      {"regpath.ini without entries", {{"regpath.ini", "; nothing here\n"}}, {}, {defaultValue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sandbox for each case keeps the files and registry values of one case out of the next.
    startup_test::XdgSandbox sandbox;
    for (const File& file : c.files) sandbox.temp().Write(file.name, file.text);
    RegistryStore store((sandbox.root() / "registry").string());
    // A stale different value is replaced.
    ASSERT_EQ(store.CreateKey(RegistryHive::kLocalMachine, "SOFTWARE\\Other"), RegistryStatus::kOk);
    ASSERT_EQ(store.SetValue(RegistryHive::kLocalMachine, "SOFTWARE\\Other", "GamePath", "/old"),
              RegistryStatus::kOk);

    RegisterInstallPath(store, "/games/moonridge");

    for (const Value& value : c.written) {
      EXPECT_EQ(Read(store, value), "/games/moonridge") << value.key << " " << value.name;
    }
    for (const Value& value : c.untouched) {
      // Only a difference is asked for, so "/old" under SOFTWARE\\Other passes where that entry is
      // not used.
      EXPECT_NE(Read(store, value), "/games/moonridge") << value.key << " " << value.name;
    }
    std::string command;
    EXPECT_EQ(store.ReadValue(RegistryHive::kClassesRoot, "CorvaneTSM\\shell\\open\\command", "",
                              &command),
              RegistryStatus::kOk);
    // The protocol command is expected in each case, even where no folder value is written.
    EXPECT_EQ(command, "/games/moonridge/Launcher.exe %1");
  }
}

TEST(InstallRegistration, RegisteredFolderIsTheDefaultValueWhenItFits) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> found;
  };
  // The slash and kMaxInstallPathBytes - 1 letters make exactly kMaxInstallPathBytes bytes. One
  // more letter must give no folder, not a shortened one.
  const std::string longest = "/" + std::string(kMaxInstallPathBytes - 1, 'g');
  const Case cases[] = {
      {"not set", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"a folder", "/games/moonridge", "/games/moonridge"},
      {"longest that fits", longest, longest},
      {"one byte too long", longest + "g", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startup_test::XdgSandbox sandbox;
    RegistryStore store((sandbox.root() / "registry").string());
    // "not set" leaves out the key as well, while "empty" stores a value without characters. Both
    // must give nullopt.
    if (c.stored) {
      ASSERT_EQ(store.CreateKey(RegistryHive::kLocalMachine, kInstallPathKey), RegistryStatus::kOk);
      ASSERT_EQ(store.SetValue(RegistryHive::kLocalMachine, kInstallPathKey, kInstallPathValue,
                               *c.stored),
                RegistryStatus::kOk);
    }
    EXPECT_EQ(RegisteredInstallPath(store), c.found);
  }
}

}  // namespace
}  // namespace app

/*
 * Checks that the launcher's URL scheme is registered both in the registry store and with the
 * Linux desktop. The first tests compare the text helpers' results with exact strings, then a
 * registration is made twice and its keys, desktop entry, handler list and link are read back. The
 * last tests register a recording program in place of the launcher and open addresses with the
 * desktop's own tools. What that program writes to its record file shows the folder, executable
 * and arguments a real launch would get.
 */
#include "platform/UrlProtocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/DesktopEntry.h"
#include "platform/RunProgram.h"
#include "tests/startup_platform/XdgSandbox.h"
#include "tests/startup_platform/XvfbServer.h"
#include "tests/support/FileContents.h"
#include "tests/support/ShellCommand.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using startup_test::XdgSandbox;
constexpr auto kClasses = RegistryHive::kClassesRoot;

std::string Read(const RegistryStore& store, std::string_view key, std::string_view name) {
  std::string data;
  return store.ReadValue(kClasses, key, name, &data) == RegistryStatus::kOk ? data : "<none>";
}

// Standard output of a shell command, without the last line break.
std::string Output(const std::string& command) {
  std::string out = testing_support::RunShellCommand(command).output;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The program that writes the file runs on its own, so its file is polled for: 200 rounds of 25
// ms, about 5 seconds. After that the path is read whether or not it exists.
std::string WaitForFile(const fs::path& path) {
  for (int i = 0; i < 200 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return testing_support::ReadFile(path);
}

// Two layers of escaping apply. Inside quotes a backslash goes before each of " $ ` and \, and
// then each backslash is doubled for the desktop file, so " ends as \\" and one backslash ends as
// four. A blank or an apostrophe needs only the quotes, and % is doubled without them. The %u
// stays outside the quotes, or it would not be an argument of its own.
TEST(DesktopEntry, ExecQuotesWhatTheRulesReserve) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/games/moon/Launcher.exe", "/games/moon/Launcher.exe %u"},
      {"/games/my game/Launcher.exe", "\"/games/my game/Launcher.exe\" %u"},
      {"/g/a\"b$c`d/L", "\"/g/a\\\\\"b\\\\$c\\\\`d/L\" %u"},
      {"/g/back\\slash/L", "\"/g/back\\\\\\\\slash/L\" %u"},
      {"/g/100%/L", "/g/100%%/L %u"},
      {"/g/it's/L", "\"/g/it's/L\" %u"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.program), c.exec) << c.program;
}

// Only the line in [Default Applications] counts; the same type in another group is left alone. An
// old line is replaced where it stands, even with blanks around its "=", and a missing final line
// break is added.
TEST(DesktopEntry, DefaultHandlerLineIsSetAndEverythingElseKept) {
  const char* kType = "x-scheme-handler/corvanetsm";
  const char* kId = "moonridge-launcher.desktop";
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"no file", "",
       "[Default Applications]\nx-scheme-handler/corvanetsm=moonridge-launcher.desktop\n"},
      {"other group only", "[Added Associations]\ntext/plain=a.desktop;\n",
       "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/corvanetsm=moonridge-launcher.desktop\n"},
      {"group then another group",
       "[Default Applications]\ntext/plain=a.desktop\n[Added Associations]\nx=y\n",
       "[Default Applications]\ntext/plain=a.desktop\n"
       "x-scheme-handler/corvanetsm=moonridge-launcher.desktop\n[Added Associations]\nx=y\n"},
      {"old handler replaced in place",
       "[Default Applications]\nx-scheme-handler/corvanetsm = old.desktop\ntext/plain=a.desktop",
       "[Default Applications]\nx-scheme-handler/corvanetsm=moonridge-launcher.desktop\n"
       "text/plain=a.desktop\n"},
      {"same type in another group untouched",
       "[Added Associations]\nx-scheme-handler/corvanetsm=old.desktop;\n",
       "[Added Associations]\nx-scheme-handler/corvanetsm=old.desktop;\n\n"
       "[Default Applications]\nx-scheme-handler/corvanetsm=moonridge-launcher.desktop\n"},
  };
  for (const auto& c : cases) {
    const std::string once = WithDefaultHandler(c.before, kType, kId);
    EXPECT_EQ(once, c.after) << c.name;
    // Registration can run again on a file it has already edited, so a second pass must change
    // nothing.
    EXPECT_EQ(WithDefaultHandler(once, kType, kId), once) << c.name << ": not idempotent";
  }
}

TEST(UrlProtocol, KeysAreCreatedOnceThenRefreshed) {
  XdgSandbox sandbox;
  // An entry of another program, which has to survive both registrations.
  sandbox.temp().Write("config/mimeapps.list", "[Default Applications]\ntext/plain=a.desktop\n");
  RegistryStore store(RegistryStore::DefaultPath());
  const UrlProtocolOutcome first = RegisterUrlProtocol(store, "CorvaneTSM", "/games/one");
  EXPECT_TRUE(first.firstRegistration);
  EXPECT_EQ(first.registry, RegistryStatus::kOk);
  EXPECT_EQ(first.desktopEntryError, 0);
  EXPECT_EQ(first.mimeappsError, 0);
  // These two keys are only steps on the way to "command", so their existence is checked and no
  // value is read.
  for (const char* key : {"CorvaneTSM\\shell", "CorvaneTSM\\shell\\open"}) {
    EXPECT_EQ(store.KeyExists(kClasses, key), RegistryStatus::kOk) << key;
  }
  EXPECT_EQ(Read(store, "CorvaneTSM", ""), "URL:Corvane Protocol");
  EXPECT_EQ(Read(store, "CorvaneTSM", "URL Protocol"), "");
  EXPECT_EQ(Read(store, "CorvaneTSM\\DefaultIcon", ""), "/games/one/Launcher.exe,1");
  EXPECT_EQ(Read(store, "CorvaneTSM\\shell\\open\\command", ""), "/games/one/Launcher.exe %1");

  // A later start from another folder: only icon and command change.
  ASSERT_EQ(store.SetValue(kClasses, "CorvaneTSM", "", "edited"), RegistryStatus::kOk);
  // The description was changed to "edited" just before, so a second registration that wrote it
  // again would show.
  const UrlProtocolOutcome later = RegisterUrlProtocol(store, "CorvaneTSM", "/games/two words");
  EXPECT_FALSE(later.firstRegistration);
  EXPECT_EQ(Read(store, "CorvaneTSM", ""), "edited");
  EXPECT_EQ(Read(store, "CorvaneTSM\\DefaultIcon", ""), "/games/two words/Launcher.exe,1");
  EXPECT_EQ(Read(store, "CorvaneTSM\\shell\\open\\command", ""),
            "/games/two words/Launcher.exe %1");

  // Exec names a link in the data folder and not the game folder, so the blank in "/games/two
  // words" shows up in Path and in the link's target but needs no quotes in Exec.
  EXPECT_EQ(sandbox.temp().Read("data/applications/moonridge-launcher.desktop"),
            "[Desktop Entry]\nType=Application\nName=Moonridge Launcher\n"
            "Exec=" +
                (sandbox.data() / "moonridge-launcher/Launcher.exe").string() +
                " %u\nPath=/games/two words\n"
                "MimeType=x-scheme-handler/corvanetsm;\nNoDisplay=true\nTerminal=false\n");
  // Two registrations leave a single handler line, below the entry that was there before.
  EXPECT_EQ(sandbox.temp().Read("config/mimeapps.list"),
            "[Default Applications]\ntext/plain=a.desktop\n"
            "x-scheme-handler/corvanetsm=moonridge-launcher.desktop\n");
  // Reads the link itself, so the target does not have to exist. It must point to the second
  // folder, which means the first link was replaced.
  EXPECT_EQ(fs::read_symlink(sandbox.data() / "moonridge-launcher/Launcher.exe"),
            "/games/two words/Launcher.exe");
  EXPECT_EQ(RunProgram({"desktop-file-validate",
                        (sandbox.data() / "applications/moonridge-launcher.desktop").string()}),
            0);
}

// Registers a stand-in launcher (it records how it was started) in a folder with a blank.
class UrlLaunch : public testing::Test {
 protected:
  // The recorder takes the name Launcher.exe because that is the file the registration links to.
  // The record's path goes into the environment, through which the started program receives it.
  void SetUp() override {
    game_ = sandbox_.root() / "game folder";
    fs::create_directories(game_);
    fs::copy_file(ARG_RECORDER, game_ / "Launcher.exe");
    record_ = sandbox_.root() / "record.txt";
    sandbox_.SetEnv("ARG_RECORD_FILE", record_.string());
    RegistryStore store(RegistryStore::DefaultPath());
    RegisterUrlProtocol(store, "CorvaneTSM", game_.string());
  }

  // What the stand-in recorded after `command` ran; the record is removed for the next run.
  std::string Launch(const std::string& command) {
    // Status 0 says only that the opening tool succeeded. The handler may still be starting, hence
    // the wait for its record. A record left behind would satisfy the next wait at once with old
    // text.
    EXPECT_EQ(system(command.c_str()), 0) << command;
    const std::string text = WaitForFile(record_);
    fs::remove(record_);
    return text;
  }

  XdgSandbox sandbox_;
  fs::path game_;
  fs::path record_;
};

TEST_F(UrlLaunch, XdgMimeFindsTheHandler) {
  EXPECT_EQ(Output("xdg-mime query default x-scheme-handler/corvanetsm"),
            "moonridge-launcher.desktop");
}

// The recorder reads its executable from /proc/self/exe, which resolves links, so the game
// folder's file appears although Exec names the link. The working folder comes from the entry's
// Path. The address holds a blank and must still arrive as one argument.
TEST_F(UrlLaunch, GioStartsTheLauncherInTheGameFolderWithTheAddress) {
  const std::string exe = "exe=" + (game_ / "Launcher.exe").string() + "\n";
  EXPECT_EQ(Launch("gio open 'corvanetsm://login?id=7&key=a b'"),
            "cwd=" + game_.string() + "\n" + exe + "arg=corvanetsm://login?id=7&key=a b\n");
  // The scheme is found whatever its case, and the address is passed on as it was typed.
  EXPECT_EQ(Launch("gio open 'CorvaneTSM:x'"),
            "cwd=" + game_.string() + "\n" + exe + "arg=CorvaneTSM:x\n");
}

TEST_F(UrlLaunch, XdgOpenOnADisplayStartsTheLauncherWithTheAddress) {
  startup_test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  // xdg-open starts the handler in the caller's folder; the launcher moves to its own.
  const std::string text = Launch("xdg-open 'corvanetsm://login?id=7'");
  // The record is searched for single lines and not compared whole, since its "cwd=" line holds
  // the caller's folder here.
  EXPECT_NE(text.find("exe=" + (game_ / "Launcher.exe").string() + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\narg=corvanetsm://login?id=7\n"), std::string::npos) << text;
  // The search goes on one character past the first "arg=", so a second argument would be found.
  EXPECT_EQ(text.find("arg=", text.find("arg=") + 1), std::string::npos) << "one argument";
}

}  // namespace
}  // namespace platform

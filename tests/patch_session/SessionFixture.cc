/*
 * Publishes a generated game, serves it over HTTP, lets a patch session install it and then
 * compares the result with the source bytes. A test calls AddExtraFiles() if it needs more files,
 * then SetUpSession(), then runs sessions with RunEngine() in this process or SpawnLauncher() in a
 * child. Both work on the same install folder, so later runs continue from what earlier ones left
 * there. Installed(), Report() and FetchedSinceLast() read the outcome from the disk and the
 * server's request log. The process's working folder is shared state: the code that enters the
 * install folder has to leave it again.
 */
#include "tests/patch_session/SessionFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/FileListMap.h"
#include "platform/File.h"
#include "report/ErrorReport.h"
#include "tests/support/Incompressible.h"

namespace patch_session {

namespace fs = std::filesystem;
using patch_publish::ListEntry;
using patch_publish::ReadFile;

// Names are compared exactly, letter case included, so the spelling here has to match the
// published list. Installed() also takes a list of more than one name as the sign of pack mode.
const std::vector<std::string> kPackedNames = {"Data\\DB\\y.bin", "data\\db\\items.bin",
                                               "data\\ui\\strings.txt", "data\\ui\\x y#1.tga",
                                               "map\\map.nif"};
const std::vector<std::string> kPackedLooseMode = {"map\\map.nif"};

void SessionFixture::AddExtraFiles(int count, size_t size, bool incompressible) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    std::string bytes(size, '\0');
    if (incompressible) {
      bytes = testing_support::Incompressible(size, static_cast<uint32_t>(i));
    } else {
      // The values run through 0 to 250 and repeat after 251 bytes. The file index shifts the
      // start: file 0 begins 0, 7, 14 and file 1 begins 13, 20, 27. Files 251 apart, such as f000
      // and f251, have equal contents.
      for (size_t j = 0; j < size; ++j) bytes[j] = static_cast<char>((j * 7 + i * 13) % 251);
    }
    patch_publish::WriteFile(game() / "data" / "extra" / name, bytes);
    extraNames_.push_back(std::string("data\\extra\\") + name);
  }
}

// The order matters: the launcher is put in place before Publish() so that it gets published, and
// the server starts before the record is written because the record holds its address. A failed
// ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void SessionFixture::SetUpSession(bool packMode, bool builtLauncher,
                                  const std::string& publishArguments) {
  if (builtLauncher) {
    const char* build = std::getenv("LAUNCHER_BUILD_DIR");
    fs::copy_file(fs::path(build ? build : ".") / "launcher" / "Launcher.exe", launcher(),
                  fs::copy_options::overwrite_existing);
  }
  Publish(publishArguments);
  ASSERT_TRUE(http_.Start(root())) << http_.Error();
  fs::create_directories(install());
  const patch_publish::ToolRun record = patch_publish::RunPublisher(
      "server-record --server " + http_.Address() + " --remote-folder release --pack-mode " +
      (packMode ? "1" : "0") + " --out '" + (install() / "UpgradeClient.bin").string() + "'");
  ASSERT_EQ(record.exitCode, 0) << record.output;
  patch_publish::WriteFile(install() / "LauncherMod.ini",
                           "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\nOPT_TIMEOUT=20\r\n");
  // Without an overwrite option this throws if the target exists, so a test can prepare its
  // install folder only once.
  fs::copy_file(launcher(), install() / "Launcher.exe");
}

namespace {

// This process's environment with the home and XDG folders moved under `home`: the launcher
// registers itself there, never in the real user's folders.
std::vector<std::string> SandboxedEnvironment(const fs::path& home) {
  const std::pair<const char*, const char*> moved[] = {{"HOME", ""},
                                                       {"XDG_CONFIG_HOME", "/config"},
                                                       {"XDG_DATA_HOME", "/data"},
                                                       {"XDG_CACHE_HOME", "/cache"}};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The whole name before "=" is compared, so HOME does not also drop a variable that merely
    // begins with HOME. Dropping the old entries first keeps each moved name from appearing twice.
    const bool replaced = std::any_of(std::begin(moved), std::end(moved), [&](const auto& m) {
      return text.substr(0, text.find('=')) == m.first;
    });
    if (!replaced) environment.emplace_back(text);
  }
  for (const auto& [name, below] : moved) {
    environment.push_back(std::string(name) + "=" + home.string() + below);
  }
  return environment;
}

}  // namespace

// Strings and pointer arrays are built before the fork: in a process with other threads, the child
// may not be able to allocate memory. The pointers refer into argv and environment, so neither may
// change once they are collected.
pid_t SessionFixture::SpawnLauncher(const std::vector<std::string>& arguments) {
  const std::string program = (install() / "Launcher.exe").string();
  const std::string output = (install() / "launcher.out").string();
  std::vector<std::string> argv = {"Launcher.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  std::vector<std::string> environment = SandboxedEnvironment(temp_.path() / "home");
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);
  const std::string folder = install().string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Appending keeps the output of earlier runs, so a test that searches the file sees all runs
    // so far.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (chdir(folder.c_str()) != 0 || out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    execve(program.c_str(), pointers.data(), environmentPointers.data());
    // Reached only when execve fails. _exit leaves out the exit handlers and stdio buffers copied
    // from the test process. 127 tells this from 126, a failed folder change or output file.
    _exit(127);
  }
  return pid;
}

int SessionFixture::WaitLauncher(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A launcher killed by SIGKILL gives 128 + 9 = 137. One killed by SIGINT gives 130, the same as
  // one that exits with 130 itself.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A test that returned early from a failed ASSERT may still be inside the install folder.
void SessionFixture::TearDown() {
  fs::current_path(temp_.path());
}

EngineRun SessionFixture::RunEngine(testing_support::RecordingPatchHost& host,
                                    EngineOptions options, StopWhen stopWhen) {
  fs::current_path(install());
  report::ResetBannersForTest();
  patch::g_OldFileList.Clear();
  patch::CDownloadClient::m_UseFtp = false;
  // Declared outside the block below, so it outlives the session that uses it.
  pack::PackCtrl pack;
  pack.PackOpen();
  EngineRun run;
  {
    patch::SessionSettings settings;
    settings.retryPause = std::chrono::milliseconds(0);
    settings.retryLimit = options.retryLimit;
    settings.restartArguments = std::vector<std::string>{};
    patch::SessionDriver session(host, pack, std::move(settings));
    if (stopWhen) {
      // The hook holds references to the session and to stopWhen, while the host belongs to the
      // caller and lives longer. It is therefore cleared before the block ends.
      host.SetHook([&session, &stopWhen](const patch::PatchNotification& n) {
        if (stopWhen(n)) session.RequestStop();
      });
    }
    // A full check brings the pack check with it, even when packCheck is false.
    EXPECT_EQ(session.Start({.full = options.fullCheck,
                             .quick = options.quickCheck,
                             .pack = options.packCheck || options.fullCheck}),
              patch::SessionDriver::StartResult::kStarted);
    while (!session.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.Stop();
    const patch::SessionOutcome outcome = session.Outcome();
    run.completed = outcome.completed;
    run.state = outcome.state;
    run.cause = outcome.cause;
    if (stopWhen) host.SetHook({});
  }
  fs::current_path(temp_.path());
  return run;
}

// Only requests added since the previous call are looked at, so a test can call this and ignore
// the result to set a new starting point.
std::vector<std::string> SessionFixture::FetchedSinceLast() {
  const std::vector<std::string> requests = http_.Requests();
  std::vector<std::string> fetched;
  for (size_t i = seenRequests_; i < requests.size(); ++i) {
    const std::string& line = requests[i];
    const size_t slash = line.find("/_");
    // Skips requests without an underscore name, and the file lists, whose names begin with
    // _GameData.
    if (slash == std::string::npos || line.find("/_GameData") != std::string::npos) continue;
    const size_t end = line.find_first_of(" ?", slash);
    // A request containing "/_y.bin" followed by a space or "?" gives "y.bin". The folder before
    // it is dropped, so callers compare base names.
    fetched.push_back(line.substr(slash + 2, end - slash - 2));
  }
  seenRequests_ = requests.size();
  return fetched;
}

::testing::AssertionResult SessionFixture::Installed(const std::vector<std::string>& packed) const {
  const fs::path previous = fs::current_path();
  fs::current_path(install());
  pack::PackCtrl pack;
  const bool opened = pack.PackOpen();
  std::vector<std::string> names;
  for (const ListEntry& entry : ExpectedMergedList()) names.push_back(entry.name);
  names.insert(names.end(), extraNames_.begin(), extraNames_.end());
  auto holds = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (const std::string& name : names) {
    if (name == "Launcher.exe") continue;
    const std::string want = ReadFile(SourceOf(name, holds(kTranslateNames, name)));
    // The extra files' folder is in the pack in pack mode.
    const bool inPack = holds(packed, name) || (holds(extraNames_, name) && packed.size() > 1);
    std::string got;
    bool found = false;
    if (inPack) {
      const pack::PkgFileInfo* info = opened ? pack.FileFind(core::ToWide(name).c_str()) : nullptr;
      if (info != nullptr && !info->IsDeleted()) {
        got.resize(want.size() + 1);
        found = pack.FileRead(info, reinterpret_cast<uint8_t*>(got.data()),
                              static_cast<uint32_t>(got.size()));
        // Drops the spare byte of the read buffer; with it, the comparison below could not
        // succeed.
        got.resize(want.size());
      }
    } else {
      // Resolved as the launcher resolves it: letter case does not count.
      found = platform::ReadFileBytes(name, &got, want.size() + 1);
    }
    if (!found || got != want) {
      result = ::testing::AssertionFailure() << name << (inPack ? " in the pack" : " on disk")
                                             << (found ? " has other bytes" : " is missing");
      // Only the first mismatch is reported. Leaving by break still restores the working folder
      // below.
      break;
    }
  }
  fs::current_path(previous);
  return result;
}

// Reads the file anew on each call, so a test can poll it while a launcher is running.
std::string SessionFixture::Report() const {
  return ReadFile(install() / "UpgradeErrorReport.txt");
}

}  // namespace patch_session

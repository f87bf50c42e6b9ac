/*
 * Prepares the two install states that fault runs start from, runs the launcher as a child process
 * under a time limit, and judges the outcome. SetUpVersions has to come first, because it makes
 * the snapshots that Restore copies back. CountCalls joins these steps into one run without
 * injected failures and reads the count that the injection library wrote. Converged and
 * PackAccepted inspect the install folder itself, while FailedRunProblem looks only at a run's
 * status and output.
 */
#include "tests/fault_loops/FaultLoopFixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "core/TextCodec.h"
#include "pack/PackCtrl.h"

namespace fault_loops {

namespace fs = std::filesystem;
using patch_publish::ReadFile;
using patch_publish::WriteFile;

namespace {

// In the older version only: one stored in the pack, one as a loose file.
constexpr const char* kOldNames[] = {"data/old.bin", "bgm/old.ogg"};
// The names of kOldNames again, with backslashes and CRLF line ends; the two must be changed
// together.
constexpr char kNewDeleteList[] = "data\\old.bin\r\nbgm\\old.ogg\r\n";

void CopyFolder(const fs::path& from, const fs::path& to) {
  // The old target is removed first, so files that exist only there cannot survive into the copy.
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// The exit code, or 128 + the signal; the process is killed when it runs past `deadline`.
int WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* ended) {
  int status = 0;
  *ended = true;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    // The limit is looked at only while the process is still running, so one that has already
    // ended counts as ended even if the poll comes late.
    if (std::chrono::steady_clock::now() > deadline) {
      *ended = false;
      kill(pid, SIGKILL);
      // Collects the killed child so that no zombie remains; a death by SIGKILL then gives 128 + 9
      // = 137.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void FaultLoopFixture::SetUpVersions(bool largeUpdate, bool deltaUpdate) {
  AddExtraFiles(20, 4000);
  WriteFile(game() / kOldNames[0], std::string(5000, 'o'));
  WriteFile(game() / kOldNames[1], "old readme\r\n");
  WriteFile(deleteList(), "data\\none.bin\r\n");
  ASSERT_NO_FATAL_FAILURE(SetUpSession(true, true));
  // Taken before the launcher has run at all; the update snapshot follows once the older version
  // is installed.
  CopyFolder(install(), Snapshot(Start::kFresh));
  const LauncherRun older = RunLauncher({});
  ASSERT_EQ(older.exitCode, 0) << older.output;
  // Proves that the loose file really was installed, so that its absence in Converged means the
  // update removed it.
  ASSERT_TRUE(fs::exists(install() / kOldNames[1]));
  CopyFolder(install(), Snapshot(Start::kUpdate));

  for (const char* name : kOldNames) fs::remove(game() / name);
  for (const char* name : {"data/extra/f000.bin", "data/extra/f007.bin", "readme.txt"}) {
    WriteFile(game() / name, ReadFile(game() / name) + "changed in the new version\r\n");
  }
  if (largeUpdate) {
    std::string bytes = ReadFile(game() / "Game.bin");
    // Flipping the same bits in each byte changes all the content but only renames the byte
    // values, so the data compresses no better than before.
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5a);
    WriteFile(game() / "Game.bin", bytes + "changed");
  }
  if (deltaUpdate) {
    std::string bytes = ReadFile(game() / "Game.bin");
    // Three single bytes near the start, middle and end change and the length stays the same, so
    // nearly all of the old file can be reused.
    for (size_t at : {10u, 75000u, 149000u}) bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    WriteFile(game() / "Game.bin", bytes);
  }
  WriteFile(deleteList(), kNewDeleteList);
  ASSERT_NO_FATAL_FAILURE(Publish());
}

// The launcher is linked, not copied: the session never writes it, and it is large.
void FaultLoopFixture::Restore(Start start) {
  fs::remove_all(install());
  fs::create_directory(install());
  for (const fs::directory_entry& entry : fs::directory_iterator(Snapshot(start))) {
    const fs::path to = install() / entry.path().filename();
    if (entry.path().filename() == "Launcher.exe") {
      // The link shares its bytes with the snapshot, so a write through it would alter later
      // starts too. It also needs both folders on one file system.
      fs::create_hard_link(entry.path(), to);
    } else {
      fs::copy(entry.path(), to, fs::copy_options::recursive);
    }
  }
}

pid_t FaultLoopFixture::StartLauncher(const Environment& environment) {
  // The child inherits these variables. Afterwards they are unset, not put back, so a value this
  // process already had under the same name is lost.
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  const pid_t pid = SpawnLauncher({"-noreborn", "--headless"});
  for (const auto& [name, value] : environment) unsetenv(name.c_str());
  return pid;
}

LauncherRun FaultLoopFixture::WaitLauncherFor(pid_t pid, std::chrono::seconds limit) {
  LauncherRun run;
  run.exitCode = WaitUntil(pid, std::chrono::steady_clock::now() + limit, &run.ended);
  run.output = ReadFile(install() / "launcher.out");
  return run;
}

LauncherRun FaultLoopFixture::RunLauncher(const Environment& environment,
                                          std::chrono::seconds limit) {
  // Removes the output of an earlier run, so that it cannot be taken for this one's.
  fs::remove(install() / "launcher.out");
  return WaitLauncherFor(StartLauncher(environment), limit);
}

long FaultLoopFixture::CountCalls(Start start, const Environment& extra) {
  Restore(start);
  // A count left by an earlier run must not be read as this run's result.
  fs::remove(countFile());
  Environment environment = {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
                             {"FAULT_COUNT_FILE", countFile().string()}};
  // The extras come last and setenv overwrites, so an extra with the same name as an entry above
  // wins.
  environment.insert(environment.end(), extra.begin(), extra.end());
  const LauncherRun run = RunLauncher(environment);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return std::atol(ReadFile(countFile()).c_str());
}

::testing::AssertionResult FaultLoopFixture::Converged() const {
  ::testing::AssertionResult installed = Installed(patch_session::kPackedNames);
  if (!installed) return installed;
  // Only the loose file is looked for on disk; the packed one is looked up in the pack by
  // PackAccepted.
  if (fs::exists(install() / kOldNames[1])) {
    return ::testing::AssertionFailure() << kOldNames[1] << " is still there";
  }
  return PackAccepted();
}

::testing::AssertionResult FaultLoopFixture::PackAccepted() const {
  const fs::path previous = fs::current_path();
  // PackOpen is given no path, so the install folder is made current first. The old folder is
  // restored before the first return, so that each outcome leaves it as it was.
  fs::current_path(install());
  pack::PackCtrl pack;
  pack.PackOpen();
  const pack::PkgFileInfo* old = pack.FileFind(u"data\\old.bin");
  const bool oldGone = old == nullptr || old->IsDeleted();
  auto live = [&pack] {
    int count = 0;
    for (const pack::PkgFileInfo* entry : pack.Entries()) count += entry->IsDeleted() ? 0 : 1;
    return count;
  };
  // Live entries are counted on both sides of the check, since entries it drops show up as a lower
  // count: 31 before and 30 after is reported as 1 of 31.
  const auto before = live();
  const bool checked = pack.PackCheck();
  const auto after = live();
  const std::vector<pack::PackCtrl::DataTail> tails = pack.DataTails();
  fs::current_path(previous);
  if (!oldGone) return ::testing::AssertionFailure() << "data\\old.bin is still in the pack";
  if (!checked || after != before) {
    return ::testing::AssertionFailure()
           << "the pack check dropped " << before - after << " of " << before << " entries";
  }
  if (!tails.empty()) {
    return ::testing::AssertionFailure()
           << "split " << tails[0].splitNo << " holds " << tails[0].actual << " bytes, its index "
           << tails[0].recorded;
  }
  return ::testing::AssertionSuccess();
}

std::string FailedRunProblem(const LauncherRun& run) {
  // This has to come first: a run killed at the limit also has exit code 137 and would otherwise
  // be reported as ended by signal 9.
  if (!run.ended) return "still running at the limit";
  if (run.exitCode == 0) return "exit status 0";
  if (run.exitCode > 128) return "ended by signal " + std::to_string(run.exitCode - 128);
  if (run.output.find("Finished checking for updates!") != std::string::npos) {
    return "said it finished";
  }
  // The cause line: "Launcher: <what>: <detail>".
  const size_t at = run.output.rfind("Launcher: ");
  // The last such line counts when several were printed. If it has no newline, the cause runs to
  // the end of the output.
  if (at == std::string::npos) return "no cause named";
  const std::string cause = run.output.substr(at, run.output.find('\n', at) - at);
  // The prefix "Launcher: " is 10 characters long, so the search starts past its own colon.
  // "Launcher: disk full" is refused, while "Launcher: write: disk full" has the second colon at
  // 15 and passes.
  if (cause.find(": ", 10) == std::string::npos) return "a cause without its reason: " + cause;
  return "";
}

}  // namespace fault_loops

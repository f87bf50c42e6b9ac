/*
 * Runs the launcher's crash handler in a child process, because the faults it handles would end
 * the test itself, and judges it by what the child leaves behind. The fixture gives each test a
 * temporary root with its own copy of the child; Run starts that copy in a given mode, waits for
 * its end and returns the wait status and both outputs. The tests then check these together with
 * the dump files: one parameterized test goes through the kinds of fault, the others cover
 * restored handlers and the clearing of old dumps.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/FileContents.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// The sanitizers must leave the five signals to the handler under test.
constexpr char kSanitizerOptions[] =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
    "detect_leaks=0";

struct ChildResult {
  pid_t pid = -1;
  int status = 0;
  std::string out;
  std::string err;
};

// A copy of the crash child in <temp>/bin, run with <temp>/work as its working folder, so
// that the executable's folder and the working folder differ as they may for the launcher.
class CrashHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's in place, so it needs a string it may change;
    // root_ is taken from that string afterwards.
    std::string pattern = (fs::temp_directory_path() / "crash-handler-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "bin");
    fs::create_directory(root_ / "work");
    // The backtrace check counts frames by this name, as "launcher-child(", so the two must agree.
    child_ = root_ / "bin" / "launcher-child";
    fs::copy_file(CRASH_CHILD, child_);
  }

  void TearDown() override { fs::remove_all(root_); }

  ChildResult Run(const std::string& mode) {
    ChildResult result;
    const std::string outPath = (root_ / "stdout").string();
    const std::string errPath = (root_ / "stderr").string();
    const std::string workPath = (root_ / "work").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The change of folder happens in the child, so the test's own working folder stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, workPath.c_str());

    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // An inherited ASAN_OPTIONS would stand ahead of the one added below and could win, so it is
      // left out.
      if (std::string_view(*e).starts_with("ASAN_OPTIONS=")) continue;
      env.push_back(*e);
    }
    env.push_back(const_cast<char*>(kSanitizerOptions));
    env.push_back(nullptr);
    const std::string path = child_.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(mode.c_str()), nullptr};

    const int rc = posix_spawn(&result.pid, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << path;
    // posix_spawn returns the error number itself, and without a child there is nothing to wait
    // for.
    if (rc != 0) return result;
    waitpid(result.pid, &result.status, 0);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
  }

  fs::path Work(const char* name) const { return root_ / "work" / name; }
  fs::path Bin(const char* name) const { return root_ / "bin" / name; }

  fs::path root_;
  fs::path child_;
};

struct CrashCase {
  const char* mode;
  int signalNumber;
  const char* signalLine;
  const char* detailLines;  // code and address or sender; nullptr when they vary
};

// GoogleTest finds this by the argument's type and shows the mode in its messages instead of the
// struct's bytes.
void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.mode;
}

class CrashDumpTest : public CrashHandlerTest, public testing::WithParamInterface<CrashCase> {};

// In the guard row the child first tries to replace the handlers and then writes through null, so
// a dump like that of segv is expected; had a replacement worked, the child would exit with 4 and
// not 139.
const CrashCase kCrashCases[] = {
    {"segv", SIGSEGV, "signal: SIGSEGV (11)", "code: SEGV_MAPERR (1)\naddress: 0x0000000000000000"},
    {"fpe", SIGFPE, "signal: SIGFPE (8)", "code: FPE_INTDIV (1)"},
    {"abort", SIGABRT, "signal: SIGABRT (6)", "code: SI_TKILL (-6)\nsender pid: "},
    {"bus", SIGBUS, "signal: SIGBUS (7)", "code: BUS_ADRERR (2)"},
    {"ill", SIGILL, "signal: SIGILL (4)", "code: ILL_ILLOPN (2)"},
    {"overflow", SIGSEGV, "signal: SIGSEGV (11)", nullptr},
    {"worker_overflow", SIGSEGV, "signal: SIGSEGV (11)", nullptr},
    {"guard", SIGSEGV, "signal: SIGSEGV (11)", "code: SEGV_MAPERR (1)"},
};

TEST_P(CrashDumpTest, FaultLeavesADumpAndEndsSilently) {
  const CrashCase& c = GetParam();
  // An old dump in the working folder is replaced, not overwritten in place.
  std::ofstream(Work("Launcher.dmp")) << std::string(100000, 'Z');

  const ChildResult child = Run(c.mode);
  ASSERT_TRUE(WIFEXITED(child.status)) << "status " << child.status;
  // The handler ends the process by an exit and not by the signal, with 128 plus its number: 139
  // for SIGSEGV, 134 for SIGABRT.
  EXPECT_EQ(WEXITSTATUS(child.status), 128 + c.signalNumber);
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(child.err, "");

  const std::string dump = ReadFile(Work("Launcher.dmp"));
  EXPECT_TRUE(dump.starts_with("Launcher crash dump 1\n" + std::string(c.signalLine) + "\n"))
      << dump.substr(0, 200);
  if (c.detailLines != nullptr) {
    EXPECT_NE(dump.find(c.detailLines), std::string::npos) << dump.substr(0, 300);
  }
  EXPECT_NE(dump.find("\npid: " + std::to_string(child.pid) + "\n"), std::string::npos);
  EXPECT_NE(dump.find("\nexecutable: " + child_.string() + "\n"), std::string::npos);
  EXPECT_NE(dump.find("\n\nregisters:\nrip 0x"), std::string::npos);
  EXPECT_NE(dump.find("\nr15 0x"), std::string::npos);
  EXPECT_NE(dump.find(" <- sp\n"), std::string::npos);
  // Together with the start checked above, this shows that no tail of the 100000 Z's is left
  // behind a shorter new dump.
  EXPECT_TRUE(dump.ends_with("end of dump\n")) << dump.substr(dump.size() - 100);

  // The backtrace runs through the child's own code; the maps show where it was loaded.
  const size_t trace = dump.find("\n\nbacktrace:\n");
  const size_t stack = dump.find("\n\nstack:\n");
  const size_t maps = dump.find("\n\nmaps:\n");
  ASSERT_NE(trace, std::string::npos);
  ASSERT_NE(stack, std::string::npos);
  ASSERT_NE(maps, std::string::npos);
  EXPECT_TRUE(trace < stack && stack < maps);
  // The child's path stands in the maps as well, so only the text between the two headings is
  // counted.
  const std::string frames = dump.substr(trace, stack - trace);
  size_t ownFrames = 0;
  for (size_t at = 0; (at = frames.find("launcher-child(", at)) != std::string::npos; ++at) {
    ++ownFrames;
  }
  EXPECT_GE(ownFrames, 2u) << frames;
  const std::string mapLines = dump.substr(maps);
  EXPECT_NE(mapLines.find(child_.string()), std::string::npos);
  EXPECT_NE(mapLines.find("[stack]"), std::string::npos);
}

// The modes become test names, so each must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Signals, CrashDumpTest, testing::ValuesIn(kCrashCases),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(CrashHandlerTest, RestoredHandlersLeaveTheFaultToTheSystem) {
  const ChildResult child = Run("restored");
  // Here the signal itself must end the child, where a handled fault gives a normal exit.
  ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
  EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
  EXPECT_FALSE(fs::exists(Work("Launcher.dmp")));
}

TEST_F(CrashHandlerTest, InstallDeletesOldDumpsOnlyNextToTheExecutable) {
  // The ending .dmp counts in either case; "dmp" without a dot and the directory folder.dmp made
  // below must stay.
  for (const char* name : {"Launcher.dmp", "old.dmp", "CRASH.DMP", "notes.txt", "dmp"}) {
    std::ofstream(Bin(name)) << "x";
  }
  fs::create_directory(Bin("folder.dmp"));
  std::ofstream(Work("Launcher.dmp")) << "x";
  std::ofstream(Work("other.dmp")) << "x";

  // The install mode returns right after installing, so a file that is gone was deleted by the
  // install and not in the course of a crash.
  const ChildResult child = Run("install");
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  for (const char* gone : {"Launcher.dmp", "old.dmp", "CRASH.DMP"}) {
    EXPECT_FALSE(fs::exists(Bin(gone))) << gone;
  }
  for (const char* kept : {"notes.txt", "dmp", "folder.dmp", "launcher-child"}) {
    EXPECT_TRUE(fs::exists(Bin(kept))) << kept;
  }
  EXPECT_TRUE(fs::exists(Work("Launcher.dmp")));
  EXPECT_TRUE(fs::exists(Work("other.dmp")));
}

}  // namespace

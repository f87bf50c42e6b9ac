// The built Launcher.exe installing a published game from nginx, its standard output being a
// terminal (a pseudo-terminal 60 columns wide), a file, or a pipe closed after the first line:
// each form's output, and the install completing with 0 in every one. And the same install into
// a file system too small for it (a tmpfs; needs root), refused before the first fetch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/patch_session/SessionFixture.h"
#include "tests/support/Occurrences.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

enum class Output { kTerminal, kFile, kClosedPipe };

constexpr unsigned short kColumns = 60;

struct LaunchRun {
  int status = -1;
  std::string out;  // standard output as read (the first line only for the closed pipe)
  double seconds = 0;
};

// Drops the escape sequences the host writes ("\033[K", "\033[1A") and splits at "\r" and "\n".
std::vector<std::string> ScreenPieces(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033') {
      while (i < text.size() && !(text[i] >= 'A' && text[i] <= 'Z')) ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      pieces.emplace_back();
    } else {
      pieces.back() += text[i];
    }
  }
  return pieces;
}

// What a terminal shows once `text` has been written to it: printable characters overwrite,
// "\r" goes to the line's start, "\n" to the next line, "\033[K" clears to the line's end and
// "\033[1A" goes up a line. A line overwritten later is gone, as it is from the player's screen.
std::vector<std::string> ScreenLines(const std::string& text) {
  std::vector<std::string> lines(1);
  size_t row = 0, column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\033') {
      const size_t end = text.find_first_of("ABCDHJK", i);
      if (end == std::string::npos) break;
      if (text[end] == 'K' && column < lines[row].size()) lines[row].resize(column);
      if (text[end] == 'A' && row > 0) --row;
      i = end;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      column = 0;
      if (++row == lines.size()) lines.emplace_back();
    } else {
      if (lines[row].size() <= column) lines[row].resize(column + 1, ' ');
      lines[row][column++] = c;
    }
  }
  return lines;
}

// "3.4 MB" back to bytes (to the text's precision).
double TextBytes(const std::string& number, const std::string& unit) {
  const char* units[] = {"B", "KB", "MB", "GB"};
  double value = std::atof(number.c_str());
  for (const char* u : units) {
    if (unit == u) return value;
    value *= 1024;
  }
  return -1;
}

class ProgressRunTest : public patch_session::SessionFixture {
 protected:
  // The game published beside the fixture's and the server's pace.
  virtual void AddGame() { AddExtraFiles(8, 256 * 1024); }

  void SetUp() override {
    AddGame();
    ASSERT_NO_FATAL_FAILURE(SetUpSession(false, true));
    environment_.clear();
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const std::string name = text.substr(0, text.find('='));
      if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "DISPLAY") {
        environment_.push_back(text);
      }
    }
    environment_.push_back("HOME=" + (temp_.path() / "home").string());
  }

  // With `errorsToOutput` standard error goes where standard output does (a player's terminal).
  LaunchRun Launch(Output output, std::vector<std::string> arguments, bool errorsToOutput = false) {
    arguments.insert(arguments.begin(), "Launcher.exe");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = (install() / "Launcher.exe").string();
    const std::string folder = install().string();
    const std::string errors = (install() / "launcher.err").string();

    int ours = -1, theirs = -1;
    if (output == Output::kTerminal) {
      winsize size{};
      size.ws_col = kColumns;
      size.ws_row = 24;
      if (openpty(&ours, &theirs, nullptr, nullptr, &size) != 0) return {};
    } else if (output == Output::kClosedPipe) {
      int fds[2];
      if (pipe(fds) != 0) return {};
      ours = fds[0];
      theirs = fds[1];
    } else {
      theirs = open((install() / "launcher.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(folder.c_str()) != 0 || err < 0) _exit(126);
      if (output == Output::kTerminal) setsid();
      dup2(theirs, STDOUT_FILENO);
      dup2(errorsToOutput ? theirs : err, STDERR_FILENO);
      if (ours >= 0) close(ours);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(theirs);
    LaunchRun run;
    char buffer[4096];
    if (output == Output::kClosedPipe) {
      // One line, then the reading end goes away as "head -1" would.
      char c = 0;
      while (read(ours, &c, 1) == 1 && c != '\n') run.out += c;
      close(ours);
    } else if (output == Output::kTerminal) {
      // Read until the launcher has closed its side (EIO on Linux).
      for (ssize_t n; (n = read(ours, buffer, sizeof buffer)) > 0;) run.out.append(buffer, n);
      close(ours);
    }
    run.status = WaitLauncher(pid);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (output == Output::kFile) run.out = patch_publish::ReadFile(install() / "launcher.out");
    return run;
  }

  std::string Errors() const { return patch_publish::ReadFile(install() / "launcher.err"); }

  std::vector<std::string> environment_;
};

TEST_F(ProgressRunTest, TerminalRedrawsTwoLinesFittedToTheWidth) {
  const LaunchRun run = Launch(Output::kTerminal, {"--headless"});
  ASSERT_EQ(run.status, 0) << run.out << Errors();
  EXPECT_TRUE(Installed(patch_session::kPackedLooseMode));
  for (const std::string& piece : ScreenPieces(run.out)) {
    // The summary is a line of its own after the progress, not a redrawn one.
    if (piece.rfind("summary: ", 0) != 0) {
      EXPECT_LT(piece.size(), kColumns) << piece;
    }
  }
  EXPECT_NE(run.out.find(" files "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\033[1A"), std::string::npos) << run.out;  // redrawn in place
  EXPECT_NE(run.out.find("summary: "), std::string::npos) << run.out;
  // At most ten redraws a second, and the final one.
  const size_t redraws = testing_support::Count(run.out, "\033[K") / 2;
  EXPECT_LE(redraws, static_cast<size_t>(run.seconds * 10) + 2) << run.seconds << " s";
}

TEST_F(ProgressRunTest, PlainOutputHasNoControlCharacters) {
  struct Row {
    std::vector<std::string> arguments;
    bool checkLines;  // the per-file check lines are shown
    bool fetches;     // the game is fetched (the first run)
    bool summary;
  } rows[] = {
      {{"--headless"}, false, true, true},
      {{"--headless", "--verbose", "-f"}, true, false, true},
      {{"--headless", "--quiet", "-f"}, false, false, false},
  };
  for (const Row& row : rows) {
    const std::string name = row.arguments.back();
    const LaunchRun run = Launch(Output::kFile, row.arguments);
    ASSERT_EQ(run.status, 0) << name << "\n" << run.out << Errors();
    for (char c : run.out) {
      ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << name << "\n" << run.out;
    }
    EXPECT_EQ(run.out.find("Checking file") != std::string::npos, row.checkLines) << name << "\n"
                                                                                  << run.out;
    EXPECT_EQ(run.out.find("\nDownload:Game.bin\n") != std::string::npos, row.fetches)
        << name << "\n"
        << run.out;
    EXPECT_EQ(run.out.find("summary: ") != std::string::npos, row.summary) << name;
    if (!row.summary) {
      EXPECT_EQ(run.out, "") << name;
    }
  }
  EXPECT_TRUE(Installed(patch_session::kPackedLooseMode));
}

TEST_F(ProgressRunTest, ClosedPipeStillCompletesTheInstall) {
  const LaunchRun run = Launch(Output::kClosedPipe, {"--headless"});
  EXPECT_EQ(run.status, 0) << Errors();
  EXPECT_FALSE(run.out.empty());
  EXPECT_TRUE(Installed(patch_session::kPackedLooseMode)) << Errors();
}

// A game whose packages are as large as its files, from a server that sends each response at a
// limited pace: the session lasts for many redraws.
class ThrottledProgressRunTest : public ProgressRunTest {
 protected:
  void AddGame() override {
    AddExtraFiles(16, 160 * 1024, true);
    http_.SetLimitRate(256 * 1024);
  }
};

struct Figures {
  double received = 0, planned = 0;  // bytes
  int arrived = 0, files = 0;
};

// The figures of the last overall line on the screen.
std::optional<Figures> LastFigures(const std::vector<std::string>& screen) {
  static const std::regex kOverall(
      R"(^\[[#-]+\] +\d+%  (\d+) / (\d+) files  ([\d.]+) (B|KB|MB|GB) / ([\d.]+) (B|KB|MB|GB)(  |$))");
  for (auto line = screen.rbegin(); line != screen.rend(); ++line) {
    std::smatch m;
    if (!std::regex_search(*line, m, kOverall)) continue;
    return Figures{TextBytes(m[3], m[4]), TextBytes(m[5], m[6]), std::stoi(m[1]), std::stoi(m[2])};
  }
  return std::nullopt;
}

// The summary's fetched files and bytes; -1 without a summary.
std::pair<int, double> SummaryFigures(const std::string& out) {
  static const std::regex kSummary(
      R"(summary: \d+ files checked, (\d+) fetched, ([\d.]+) (B|KB|MB|GB) in )");
  std::smatch m;
  if (!std::regex_search(out, m, kSummary)) return {-1, -1};
  return {std::stoi(m[1]), TextBytes(m[2], m[3])};
}

bool Near(double value, double expected) {
  return value >= expected * 0.9 && value <= expected * 1.1;
}

// What a player reads, on a terminal (standard error there too) and piped: a package the server
// no longer has fails during the progress, its cause and retry notice on lines of their own (on
// a terminal not overwritten by the redraw, piped without a spinner or carriage return); then
// the whole install, whose last progress figures agree with the summary and with the bytes
// nginx's log says it sent; then a second start, which fetches no game file.
TEST_F(ThrottledProgressRunTest, FiguresAgreeAndMessagesKeepTheirOwnLines) {
  fs::path package;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(DataDir())) {
    if (entry.path().filename() == "_f007.bin") package = entry.path();
  }
  ASSERT_FALSE(package.empty());
  const fs::path hidden = package.string() + ".hidden";
  fs::rename(package, hidden);

  struct Row {
    const char* what;
    Output output;
    bool packageMissing;
  } rows[] = {
      {"terminal, a package missing", Output::kTerminal, true},
      {"piped, a package missing", Output::kFile, true},
      {"terminal, the whole install", Output::kTerminal, false},
      {"piped, the second start", Output::kFile, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.packageMissing && fs::exists(hidden)) {
      fs::rename(hidden, package);
      // The failed runs stored or kept what arrived; without the pack and the kept packages
      // the whole install is fetched again, long enough for many redraws.
      fs::remove_all(install() / "pkg");
      fs::remove_all(install() / "new_gamedata");
    }
    const uint64_t sentBefore = http_.BodyBytesSent();
    const LaunchRun run = Launch(row.output, {"--headless", "--retries", "1"}, true);
    const std::vector<std::string> screen = ScreenLines(run.out);
    std::string shown;
    for (const std::string& line : screen) shown += line + "\n";
    if (row.packageMissing) {
      EXPECT_EQ(run.status, 4) << run.out;
      // Every message begins its line, and stays on the screen.
      for (const std::string& line : screen) {
        const size_t at = line.find("Launcher:");
        EXPECT_TRUE(at == std::string::npos || at == 0) << "glued: " << line << "\n" << shown;
      }
      EXPECT_NE(shown.find("\nLauncher: retry 1 of 1 in 1000 ms\n"), std::string::npos) << shown;
      EXPECT_NE(shown.find("_f007.bin"), std::string::npos) << shown;
      EXPECT_TRUE(std::regex_search(
          shown, std::regex(R"(\nLauncher: HTTP 404 Not Found: http://[^\n]*_f007\.bin[^\n]*\n)")))
          << shown;
    } else {
      EXPECT_EQ(run.status, 0) << run.out;
    }
    if (row.output == Output::kFile) {
      for (char c : run.out) {
        ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << run.out;
      }
      // A retry wait is one line, without the window's spinner after its dots.
      EXPECT_FALSE(std::regex_search(run.out, std::regex(R"(\.\.\. [\\|/-]\n)"))) << run.out;
      if (row.packageMissing) {
        EXPECT_NE(run.out.find("Waiting to retry download: data\\extra\\f007.bin ...\n"),
                  std::string::npos)
            << run.out;
      }
    }
    if (row.output == Output::kTerminal && !row.packageMissing) {
      const std::optional<Figures> figures = LastFigures(screen);
      ASSERT_TRUE(figures) << shown;
      const auto [fetched, summaryBytes] = SummaryFigures(run.out);
      EXPECT_EQ(figures->received, figures->planned) << shown;
      EXPECT_EQ(figures->arrived, figures->files) << shown;
      EXPECT_EQ(figures->arrived, fetched) << shown;
      EXPECT_TRUE(Near(figures->received, summaryBytes)) << shown;
      // nginx logs a response once it has ended, a moment after the launcher has it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!Near(static_cast<double>(http_.BodyBytesSent() - sentBefore), figures->received) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      const double sent = static_cast<double>(http_.BodyBytesSent() - sentBefore);
      EXPECT_TRUE(Near(figures->received, sent)) << sent << " bytes sent\n" << shown;
      EXPECT_GT(figures->received, 1.0 * 1024 * 1024) << shown;
    }
    if (row.output == Output::kFile && !row.packageMissing) {
      EXPECT_NE(run.out.find(" 0 fetched, 0 B in "), std::string::npos) << run.out;
    }
  }
  EXPECT_TRUE(Installed(patch_session::kPackedLooseMode));
}

// A tmpfs of `bytes` mounted on `folder` (its files copied in), unmounted when it goes.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, uint64_t bytes) : folder_(folder) {
    const fs::path kept = folder.string() + ".kept";
    fs::rename(folder, kept);
    fs::create_directory(folder);
    mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" +
                            folder.string() + "'")
                               .c_str()) == 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(kept)) {
      fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
    }
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount -l '" + folder_.string() + "'").c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST_F(ProgressRunTest, TooLittleSpaceEndsBeforeTheFirstFetch) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  uint64_t used = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(install())) {
    if (entry.is_regular_file()) used += entry.file_size();
  }
  // Room for the launcher's copy, the lists, the pack's index and the output; the game is over
  // 2 MB.
  used += fs::file_size(install() / "Launcher.exe");
  const SmallDisk disk(install(), used + 512 * 1024);
  ASSERT_TRUE(disk.mounted());
  const LaunchRun run = Launch(Output::kFile, {"--headless"});
  const std::string errors = Errors();
  EXPECT_EQ(run.status, 5) << run.out << errors;
  EXPECT_NE(errors.find("No space left on device (reserving "), std::string::npos) << errors;
  EXPECT_NE(errors.find(" bytes free"), std::string::npos) << errors;
  EXPECT_EQ(run.out.find("Download:Game.bin"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(install() / "Game.bin"));
}

}  // namespace

// The launcher: its long options first (launcher/LauncherOptions.h: "--help" and "--version"
// print and end before the start-up touches the registry, the handler registration or the
// network), then the start-up (app/CUpgradeClientApp.h), then the main window (ui/) when a
// display can be opened, or the same work on the console ("--headless", or no display): the
// progress on standard output (patch/ConsoleHost.h: redrawn lines on a terminal, plain lines
// otherwise), message boxes and failure causes on standard error. The check switches ("-f", "-q",
// "-checkdetail") choose the compare; "-l <type>" sends the launch report of that type and ends;
// "-g" and a "sociallogin" address start the game. The exit status follows patch/SessionResult.h: 0
// completed, 2 usage, 3 to 6 the failure's kind, 8 the game did not start, 130 stopped; the window
// always ends with 0.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CUpgradeClientApp.h"
#include "app/CheckSwitches.h"
#include "app/GameStart.h"
#include "app/ProtocolName.h"
#include "app/SwitchWords.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "launcher/ConfigNotes.h"
#include "launcher/LauncherOptions.h"
#include "launcher/SessionSummary.h"
#include "launcher/StopSignals.h"
#include "pack/PackCtrl.h"
#include "patch/ConsoleHost.h"
#include "patch/FileListMap.h"
#include "patch/InstalledRelease.h"
#include "patch/SessionDriver.h"
#include "patch/SessionResult.h"
#include "platform/AtomicFile.h"
#include "platform/BigAllocation.h"
#include "platform/ExecutableFolder.h"
#include "platform/ProcessRestart.h"
#include "platform/Terminal.h"
#include "platform/VersionLabel.h"
#include "report/CrashHandler.h"
#include "report/LaunchReport.h"
#include "ui/MainWindow.h"
#include "ui/StartRefusalDialog.h"

namespace {

constexpr size_t kMaxDeploymentBytes = 64 * 1024;
#ifdef LAUNCHER_LEAK_CHECK
constexpr bool kFreeBeforeExit = true;
#else
constexpr bool kFreeBeforeExit = false;
#endif
constexpr auto kPumpWait = std::chrono::milliseconds(100);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// "deployment.ini" beside the executable overrides the built-in deployment values; a relative
// caFile is taken from the executable's folder too, whatever the working folder.
void ReadDeployment() {
  std::string text;
  const std::string folder = platform::ExecutableFolder();
  if (platform::ReadWholeFile(folder + "/deployment.ini", kMaxDeploymentBytes, &text) != 0) {
    return;
  }
  core::DeploymentSettings settings = core::Deployment();
  core::ApplyDeploymentOverrides(text, &settings);
  if (!settings.caFile.empty() && settings.caFile.front() != '/') {
    settings.caFile = folder + "/" + settings.caFile;
  }
  core::SetDeployment(settings);
}

int PrintVersion() {
  platform::VersionLabel label;
  const bool labelled = platform::ReadOwnVersionLabel(&label) == platform::VersionLabelResult::kOk;
  std::printf("Launcher.exe %s\n", labelled ? label.fileVersion.c_str() : "(no version label)");
  return 0;
}

// Says why the run failed and gives its exit status.
int EndWith(const patch::Cause& cause) {
  const std::string text = patch::CauseText(cause);
  if (cause.kind == patch::CauseKind::kStopped) {
    std::fprintf(stderr, "stopped\n");
  } else if (!text.empty()) {
    std::fprintf(stderr, "Launcher: %s\n", text.c_str());
  }
  return patch::ExitCode(patch::ExitStatusOf(cause.kind));
}

int RunSession(const app::CheckSwitches& switches, const launcher::LauncherOptions& options) {
  if (pack::PackCtrlInstance() == nullptr) {
    return EndWith({patch::CauseKind::kFailed, "", "the pack controller cannot be created"});
  }
  // Quiet: the status lines go nowhere, errors still to standard error.
  FilePtr devNull(options.quiet ? std::fopen("/dev/null", "w") : nullptr);
  std::FILE* out = devNull ? devNull.get() : stdout;
  patch::ConsoleHost host(out, !options.quiet && platform::IsTerminal(stdout), options.verbose);
  host.SetWindowFlag(patch::PatchWindowFlag::kSocialLogin, switches.socialLogin);
  host.SetWindowFlag(patch::PatchWindowFlag::kStatusActive, true);
  patch::SessionSettings settings;
  settings.retryLimit = options.retries;
  settings.causeStream = options.quiet ? nullptr : stderr;
  settings.noticeStream = options.verbose && !options.quiet ? stderr : nullptr;
  settings.maxTransfers = options.maxTransfers;
  settings.maxRecvSpeed = options.limitRate;
  if (options.verbose) {
    std::fprintf(stderr, "Launcher: retries %d, waits from 1 s growing to 16 s\n", options.retries);
  }
  launcher::SessionSummary summary;
  bool completed = false;
  patch::Cause cause;
  {
    patch::SessionDriver session(host, *pack::PackCtrlInstance(), std::move(settings));
    switch (session.Start(
        {.full = switches.fullCheck, .quick = switches.quickCheck, .pack = switches.packCheck})) {
      case patch::SessionDriver::StartResult::kStarted:
        break;
      case patch::SessionDriver::StartResult::kFolderBusy:
        // The session has named the folder and the process that holds it.
        return patch::ExitCode(patch::ExitStatus::kAnotherLauncher);
      case patch::SessionDriver::StartResult::kFailed:
        return EndWith({patch::CauseKind::kFailed, "", "the patch session cannot be started"});
    }
    {
      const launcher::StopSignalTarget signals(*session.Control());
      while (!session.Ended()) host.Pump(kPumpWait);
      session.Stop();
    }
    host.Pump(std::chrono::milliseconds(0));
    host.Finish();
    const patch::SessionOutcome outcome = session.Outcome();
    completed = outcome.completed;
    cause = outcome.cause;
    summary.fetchedFiles = session.FilesFetched();
    summary.deltaFiles = session.DeltasUsed();
    summary.bytes = session.PackageBytes();
    summary.keptPackages = static_cast<uint64_t>(session.PackagesKept());
  }
  if (launcher::StopSignalReceived()) cause = {patch::CauseKind::kStopped, "", ""};
  if (cause.kind == patch::CauseKind::kNone && !completed) {
    cause = {patch::CauseKind::kFailed, "", "the session did not complete"};
  }
  summary.checkedFiles = static_cast<uint64_t>(std::max(patch::g_NewFileList.Count(), 0));
  summary.result = cause.kind == patch::CauseKind::kNone ? "completed" : "failed";
  if (cause.kind == patch::CauseKind::kStopped) summary.result = "stopped";
  if (!options.quiet) launcher::PrintSummary(stdout, summary);
  return EndWith(cause);
}

// The main window's part on the console: the reporting mode or the patch session.
int RunConsoleWindow(const std::string& commandLine, const launcher::LauncherOptions& options) {
  const app::CheckSwitches switches = app::ParseCheckSwitches(commandLine);
  // As in the window: a game start goes first and sends no launch report.
  if (switches.startGame) {
    app::GameStartRequest request;
    request.account = switches.account;
    request.password = switches.password;
    request.socialLogin = switches.socialLogin;
    request.proveGame = patch::InstalledRelease::ProveDeployedGame;
    const app::GameStartResult started = app::StartGame(request);
    if (started.outcome != app::GameStartOutcome::kGameNotStarted) return 0;
    std::fprintf(stderr, "Launcher: %s\n", started.problem.c_str());
    return patch::ExitCode(patch::ExitStatus::kGameNotStarted);
  }
  if (!switches.launchType.empty()) {
    report::SendLaunchLog(core::ToWide(switches.launchType), report::LoadLocate());
    return 0;
  }
  launcher::InstallStopSignals();
  if (!options.quiet) launcher::NoteUnusableConfiguration(stderr);
  return RunSession(switches, options);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const launcher::LauncherOptions options = launcher::ParseLauncherOptions(arguments);
  if (!options.error.empty()) {
    std::fprintf(stderr, "Launcher.exe: %s\n", options.error.c_str());
    launcher::PrintLauncherUsage(stderr);
    return patch::ExitCode(patch::ExitStatus::kUsage);
  }
  if (options.help) {
    launcher::PrintLauncherHelp(stdout);
    return 0;
  }
  if (options.version) return PrintVersion();
  if (const std::string problem = app::SwitchWordProblem(options.rest); !problem.empty()) {
    std::fprintf(stderr, "Launcher.exe: %s\n", problem.c_str());
    launcher::PrintLauncherUsage(stderr);
    return patch::ExitCode(patch::ExitStatus::kUsage);
  }
  // Any web page can start the launcher with an address of its choosing: refuse one that no
  // account, password or "sociallogin" needs before anything else happens.
  std::string joined;
  for (const std::string& argument : options.rest) joined += ' ' + argument;
  if (const std::string problem = app::ProtocolAddressProblem(joined); !problem.empty()) {
    std::fprintf(stderr, "Launcher.exe: the corvanetsm: address is refused: %s\n", problem.c_str());
    return patch::ExitCode(patch::ExitStatus::kUsage);
  }
  // A closed output (a pipe into "head") must never end an install midway.
  signal(SIGPIPE, SIG_IGN);
  platform::SetUpHeap();

  report::InstallCrashHandler();
  ReadDeployment();
  // The start-up and the switch matching search the command line as text: they see it without
  // the long options, so "--quiet" is never taken for "-q". The copy is started with every
  // argument and parses the long options itself.
  std::string commandLine = argc > 0 ? argv[0] : "Launcher.exe";
  for (const std::string& argument : options.rest) commandLine += ' ' + argument;

  app::CUpgradeClientApp application;
  application.SetStartRefusalView([&options](const app::StartRefusal& refusal) {
    if (!options.headless && ui::OpenDisplay()) ui::ShowStartRefusal(refusal);
  });
  const int exitCode = application.InitInstance(
      commandLine, arguments,
      [&commandLine, &options] {
        if (!options.headless && ui::OpenDisplay()) return ui::RunMainWindow(commandLine);
        return RunConsoleWindow(commandLine, options);
      },
      options.headless ? pack::PackCtrl::IndexTiming::kByFirstLoad
                       : pack::PackCtrl::IndexTiming::kAtOpen);
  application.ExitInstance();
  // The tables of the pack and the lists hold an entry per game file: the end of the process
  // gives their memory back in one step, where freeing them entry by entry took a tenth of a
  // routine start. Builds that check for leaks free everything first.
  if (!kFreeBeforeExit) platform::EndProcess(exitCode);
  pack::PackCtrlRelease();
  return exitCode;
}

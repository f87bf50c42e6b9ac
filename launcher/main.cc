// The launcher: the start-up (app/CUpgradeClientApp.h), then the main window (ui/) when a
// display can be opened, or the same work on the console ("--headless", or no display): status
// texts and the two bars on standard output, message boxes on standard error answered with
// their default. The check switches ("-f", "-q", "-checkdetail") choose the compare; "-l <type>"
// sends the launch report of that type and ends; "-g" and a "sociallogin" address start the
// game. Exit code 0 when the window ended, the session completed, the report was handled or the
// game start was handled, 1 when the session was stopped or the lists could not be loaded or
// the start-up refused to go on.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CUpgradeClientApp.h"
#include "app/CheckSwitches.h"
#include "app/GameStart.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "launcher/StopSignals.h"
#include "pack/PackCtrl.h"
#include "patch/CPatchEngine.h"
#include "patch/ConsoleHost.h"
#include "platform/AtomicFile.h"
#include "platform/ExecutableFolder.h"
#include "report/CrashHandler.h"
#include "report/LaunchReport.h"
#include "ui/MainWindow.h"

namespace {

constexpr size_t kMaxDeploymentBytes = 64 * 1024;
constexpr auto kPumpWait = std::chrono::milliseconds(100);

// "deployment.ini" beside the executable overrides the built-in deployment values.
void ReadDeployment() {
  std::string text;
  if (platform::ReadWholeFile(platform::ExecutableFolder() + "/deployment.ini", kMaxDeploymentBytes,
                              &text) != 0) {
    return;
  }
  core::DeploymentSettings settings = core::Deployment();
  core::ApplyDeploymentOverrides(text, &settings);
  core::SetDeployment(settings);
}

int RunSession(const app::CheckSwitches& switches) {
  if (pack::PackCtrlInstance() == nullptr) {
    std::fprintf(stderr, "Launcher: the pack controller cannot be created\n");
    return 1;
  }
  patch::ConsoleHost host(stdout, isatty(STDOUT_FILENO) == 1);
  host.SetWindowFlag(patch::PatchWindowFlag::kPackCheck, switches.packCheck);
  host.SetWindowFlag(patch::PatchWindowFlag::kSocialLogin, switches.socialLogin);
  host.SetWindowFlag(patch::PatchWindowFlag::kStatusActive, true);
  bool completed = false;
  {
    patch::CPatchEngine engine(host, *pack::PackCtrlInstance(), switches.fullCheck,
                               switches.quickCheck);
    if (engine.StartSession()) {
      // A Ctrl-C before the session began still stops it.
      if (launcher::StopSignalReceived()) patch::CPatchEngine::m_StopRequested = true;
      while (!engine.SessionEnded()) host.Pump(kPumpWait);
      engine.StopSession(true);
      host.Pump(std::chrono::milliseconds(0));
      host.Finish();
      completed = engine.Completed();
    } else {
      std::fprintf(stderr, "Launcher: the patch session cannot be started\n");
    }
  }
  return completed ? 0 : 1;
}

// The main window's part on the console: the reporting mode or the patch session.
int RunConsoleWindow(const std::string& commandLine) {
  const app::CheckSwitches switches = app::ParseCheckSwitches(commandLine);
  const std::u16string locate = report::LoadLocate();
  if (!switches.launchType.empty()) {
    report::SendLaunchLog(core::ToWide(switches.launchType), locate);
    return 0;
  }
  if (switches.startGame) {
    app::GameStartRequest request;
    request.account = switches.account;
    request.password = switches.password;
    request.socialLogin = switches.socialLogin;
    app::StartGame(request);
    return 0;
  }
  launcher::InstallStopSignals();
  return RunSession(switches);
}

}  // namespace

int main(int argc, char** argv) {
  report::InstallCrashHandler();
  ReadDeployment();
  std::string commandLine;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) commandLine += ' ';
    commandLine += argv[i];
  }
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const bool headless =
      std::find(arguments.begin(), arguments.end(), "--headless") != arguments.end();

  app::CUpgradeClientApp application;
  const int exitCode = application.InitInstance(commandLine, arguments, [&commandLine, headless] {
    if (!headless && ui::OpenDisplay()) return ui::RunMainWindow(commandLine);
    return RunConsoleWindow(commandLine);
  });
  application.ExitInstance();
  return exitCode;
}

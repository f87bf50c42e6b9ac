// The launcher: brings the game in the working folder up to date with a patch session.
//
// There is no window in this build, so the session always runs with the console host
// ("--headless" asks for it explicitly): status texts and the two bars on standard output,
// message boxes on standard error answered with their default. The check switches ("-f",
// "-q", "-checkdetail") choose the compare. Exit code 0 when the session completed, 1 when it
// was stopped or the lists could not be loaded, 2 when asked for what needs the window.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/CheckSwitches.h"
#include "core/Deployment.h"
#include "launcher/StopSignals.h"
#include "pack/PackCtrl.h"
#include "patch/CPatchEngine.h"
#include "patch/ConsoleHost.h"
#include "platform/AtomicFile.h"
#include "platform/ExecutableFolder.h"
#include "report/CrashHandler.h"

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
  if (!pack::PackCtrlCreate() && pack::PackCtrlInstance() == nullptr) {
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
  pack::PackCtrlRelease();
  return completed ? 0 : 1;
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
  const app::CheckSwitches switches = app::ParseCheckSwitches(commandLine);
  int exitCode = 2;
  if (switches.startGame) {
    std::fprintf(stderr, "Launcher: starting the game needs the launcher window\n");
  } else {
    launcher::InstallStopSignals();
    exitCode = RunSession(switches);
  }
  report::RestoreCrashHandler();
  return exitCode;
}

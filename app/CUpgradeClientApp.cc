#include "app/CUpgradeClientApp.h"

#include <cstdio>
#include <optional>

#include "app/InstallRegistration.h"
#include "app/LauncherCopy.h"
#include "app/ProtocolName.h"
#include "app/StartRefusal.h"
#include "pack/PackCtrl.h"
#include "platform/ExecutableFolder.h"
#include "platform/GameWindow.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"
#include "platform/WorkingFolder.h"
#include "report/CrashHandler.h"
#include "report/ErrorReport.h"

namespace app {
namespace {

constexpr std::string_view kGameWindowTitle = "Moonridge";

// The game folder the registry names; the working folder stays when there is none or it
// cannot be entered.
void MoveToRegisteredFolder(const platform::RegistryStore& store) {
  if (const std::optional<std::string> folder = RegisteredInstallPath(store)) {
    (void)platform::ChangeFolder(*folder);
  }
}

// Ends a start whose hand-over failed: the words on standard error, which the hand-over's
// caller sees, then the view (a dialog, or the running launcher's window raised).
int ReportCopyFailure(const CopyStartFailure& failure,
                      const CUpgradeClientApp::StartRefusalView& view) {
  const StartRefusal refusal = DescribeCopyFailure(failure, platform::CurrentFolder());
  std::fprintf(stderr, "Launcher: %s\n", refusal.text.c_str());
  if (view) view(refusal);
  return refusal.exitCode;
}

}  // namespace

std::atomic<bool> CUpgradeClientApp::m_SteamMode{false};

CUpgradeClientApp::CUpgradeClientApp() {
  platform::EndGameClients(kGameWindowTitle, platform::ExecutableFolder());
  report::DeleteOversizedReport();
}

int CUpgradeClientApp::InitInstance(std::string_view commandLine,
                                    const std::vector<std::string>& arguments,
                                    const MainWindow& mainWindow,
                                    pack::PackCtrl::IndexTiming packIndex) {
  if (const std::string folder = platform::ExecutableFolder(); !folder.empty()) {
    (void)platform::ChangeFolder(folder);
  }
  if (platform::CurrentFolder().find("/system32") != std::string::npos) {
    platform::ShowMessageBox("can't open at system32!!", "error");
    return kRefusedExitCode;
  }

  // Without a home folder there is no registry: its steps are skipped like failed ones.
  platform::RegistryStore registry(platform::RegistryStore::DefaultPath());
  const bool hasRegistry = !registry.path().empty();
  if (hasRegistry && (FindProtocolAddress(commandLine) != std::string_view::npos ||
                      commandLine.find("-url") != std::string_view::npos)) {
    MoveToRegisteredFolder(registry);
  }
  if (commandLine.find("-steam") != std::string_view::npos) m_SteamMode = true;

  if (hasRegistry) RegisterInstallPath(registry, platform::CurrentFolder());

  if (StartsCopy(commandLine)) return ReportCopyFailure(StartCopy(arguments), refusalView_);
  if (commandLine.find(kLauncherCopyName) != std::string_view::npos) copyLock_ = HoldCopyLock();

  // Opened only by the process that runs the window: a start that hands over to the copy
  // would load the whole index for nothing.
  pack::PackCtrlCreate(packIndex);
  const int exitCode = mainWindow();
  pack::PackCtrlClose();
  return exitCode;
}

void CUpgradeClientApp::ExitInstance() {
  copyLock_.Release();
  report::RestoreCrashHandler();
}

}  // namespace app

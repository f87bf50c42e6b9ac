#include "app/CUpgradeClientApp.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/InstallRegistration.h"
#include "app/LauncherCopy.h"
#include "app/ProtocolName.h"
#include "pack/PackCtrl.h"
#include "platform/ExecutableFolder.h"
#include "platform/GameWindow.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"
#include "platform/StorageFault.h"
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

// Ends a start whose hand-over failed. A copy that cannot be deleted (most often because it
// runs) gets the message players know; when it runs, standard error then says where and as
// which process, since the box's number alone tells a player nothing. A copy that cannot be
// made or started is told on standard error, which the hand-over's caller sees.
int ReportCopyFailure(const CopyStartFailure& failure) {
  if (failure.step == CopyStartFailure::Step::kDelete) {
    platform::ShowMessageBox("Delete Launcher Err Return " + std::to_string(failure.error), "ERROR",
                             platform::MessageButtons::kOk, platform::MessageIcon::kError);
    if (failure.error == platform::InstanceLock::kSharingViolation) {
      const std::string holder =
          failure.holder > 0 ? " (process " + std::to_string(failure.holder) + ")" : "";
      std::fprintf(stderr, "Launcher: another launcher runs in %s%s\n",
                   platform::CurrentFolder().c_str(), holder.c_str());
      return CUpgradeClientApp::kAnotherLauncherExitCode;
    }
  } else {
    std::fprintf(stderr, "Launcher: %s cannot be %s: %s\n", kLauncherCopyName.data(),
                 failure.step == CopyStartFailure::Step::kCopy ? "made" : "started",
                 std::strerror(failure.error));
    // A full or refusing disk is the local disk's status, as it is for a session.
    if (platform::IsRepeatingStorageError(failure.error)) {
      return CUpgradeClientApp::kLocalDiskExitCode;
    }
  }
  return CUpgradeClientApp::kRefusedExitCode;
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

  if (StartsCopy(commandLine)) return ReportCopyFailure(StartCopy(arguments));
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

/*
 * Builds a game folder that a real launcher can start in, and reads facts about running processes
 * from /proc. The constructor fills the sandbox's own folder through MakeGameFolder, which tests
 * can call again for further folders. Each server record points at the same local refusing port.
 */
#include "tests/startup_app/LauncherGame.h"

#include <unistd.h>

#include "app/ServerRecord.h"
#include "core/Deployment.h"
#include "tests/support/FileContents.h"

namespace startup_test {
namespace {

namespace fs = std::filesystem;

std::string ReadLink(const std::string& path) {
  char target[4096];
  // readlink adds no terminator, so the returned length bounds the string; a failure gives an
  // empty one.
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

}  // namespace

LauncherGame::LauncherGame() : folder_(sandbox_.root() / "game") {
  MakeGameFolder(folder_);
}

void LauncherGame::MakeGameFolder(const fs::path& folder) const {
  fs::create_directories(folder);
  // Throws if the folder already has a Launcher.exe, so each folder can be made only once.
  fs::copy_file(LAUNCHER, folder / "Launcher.exe");
  app::ServerRecord record;
  record.serverAddress = "127.0.0.1:" + std::to_string(server_.port());
  record.remoteFolder = "release";
  record.zoneLabel = core::Deployment().zoneLabel;
  const app::ServerRecordBytes bytes =
      app::EncodeServerRecord(record, core::Deployment().recordPassword);
  testing_support::WriteFile(folder / "UpgradeClient.bin", std::string(bytes.begin(), bytes.end()));
  testing_support::WriteFile(folder / "LauncherMod.ini",
                             "Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n");
}

std::string ExecutableOf(pid_t pid) {
  return ReadLink("/proc/" + std::to_string(pid) + "/exe");
}

std::string WorkingFolderOf(pid_t pid) {
  return ReadLink("/proc/" + std::to_string(pid) + "/cwd");
}

std::vector<std::string> ArgumentsOf(pid_t pid) {
  const std::string text = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  // Arguments are separated by NULs: "a", NUL, "b", NUL gives two entries, and the last NUL adds
  // no empty third.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace startup_test

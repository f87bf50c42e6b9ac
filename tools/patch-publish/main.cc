// patch-publish: publishes a game folder as the patch server tree the launcher reads, and
// writes server records. Usage in PublishOptions.h; exit code 0 success, 1 failure, 2 usage.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/patch-publish/LauncherSigning.h"
#include "tools/patch-publish/PublishOptions.h"
#include "tools/patch-publish/Publisher.h"
#include "tools/patch-publish/ServerRecordCommand.h"

namespace {

int Usage(const std::string& error) {
  std::fprintf(stderr,
               "patch-publish: %s\n"
               "usage:\n"
               "  patch-publish --game DIR --out ROOT [--remote-folder NAME] [--translate DIR]\n"
               "                [--delete-list FILE] [--launcher FILE] [--deployment FILE]\n"
               "                [--jobs N] [--no-reuse] [--sign-key FILE]\n"
               "  patch-publish server-record --server ADDRESS --remote-folder NAME\n"
               "                --pack-mode 0|1 --out FILE [--deployment FILE]\n"
               "  patch-publish keygen --out PREFIX\n",
               error.c_str());
  return 2;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "patch-publish: %s\n", error.c_str());
  return 1;
}

int RunServerRecord(publish::Args args) {
  publish::ServerRecordOptions options;
  if (std::string error = publish::ParseServerRecordArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  if (options.deployment) {
    if (std::string error = publish::ApplyDeploymentFile(*options.deployment); !error.empty()) {
      return Fail(error);
    }
  }
  if (std::string error = publish::WriteServerRecord(options); !error.empty()) return Fail(error);
  std::printf("server record for %s/%s written to %s\n", options.server.c_str(),
              options.remoteFolder.c_str(), options.out.c_str());
  return 0;
}

// Writes PREFIX.key and PREFIX.pub (tools/patch-publish/LauncherSigning.h).
int RunKeygen(publish::Args args) {
  if (args.size() != 2 || args[0] != "--out" || args[1].empty()) {
    return Usage("keygen takes --out PREFIX");
  }
  const std::string prefix(args[1]);
  std::string publicKey;
  if (std::string error = publish::WriteKeyPair(prefix, &publicKey); !error.empty()) {
    return Fail(error);
  }
  std::printf(
      "secret key written to %s.key (pass it to --sign-key; keep it private)\n"
      "public key written to %s.pub; deployment setting:\nupdatePublicKey=%s\n",
      prefix.c_str(), prefix.c_str(), publicKey.c_str());
  return 0;
}

int RunPublish(publish::Args args) {
  publish::PublishOptions options;
  if (std::string error = publish::ParsePublishArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  publish::PublishResult result;
  if (std::string error = publish::Publish(options, stderr, &result); !error.empty()) {
    return Fail(error);
  }
  std::printf(
      "published \"%s\": %zu main and %zu translate entries, %zu packages made, %zu "
      "reused\ndata directory: %s\n",
      result.versionLine.c_str(), result.mainEntries, result.translateEntries, result.packagesMade,
      result.packagesReused, result.dataDir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  if (!all.empty() && all[0] == "server-record") {
    return RunServerRecord(publish::Args(all).subspan(1));
  }
  if (!all.empty() && all[0] == "keygen") return RunKeygen(publish::Args(all).subspan(1));
  return RunPublish(all);
}

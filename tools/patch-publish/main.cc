// patch-publish: publishes a game folder as the patch server tree the launcher reads, and
// writes server records. Usage in PublishOptions.h; "--help" and "--version" for the tool and
// each subcommand print to standard output and end with 0; exit code 0 success, 1 failure,
// 2 usage.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/VersionLabel.h"
#include "tools/patch-publish/LauncherSigning.h"
#include "tools/patch-publish/PublishOptions.h"
#include "tools/patch-publish/Publisher.h"
#include "tools/patch-publish/ServerRecordCommand.h"

namespace {

// The usage blocks end in a line break, so Usage and the help texts can print them one after
// another with plain "%s".
constexpr const char* kPublishUsage =
    "  patch-publish --game DIR --out ROOT [--remote-folder NAME] [--translate DIR]\n"
    "                [--delete-list FILE] [--launcher FILE] [--deployment FILE]\n"
    "                [--jobs N] [--no-reuse] [--sign-key FILE] [--force] [--dry-run]\n"
    "                [--keep N]\n";
constexpr const char* kServerRecordUsage =
    "  patch-publish server-record --server ADDRESS --remote-folder NAME\n"
    "                --pack-mode 0|1 --out FILE [--deployment FILE]\n";
constexpr const char* kKeygenUsage = "  patch-publish keygen --out PREFIX\n";

// Kept apart from the usage lines because Usage prints only those, while the help output prints
// both.
constexpr const char* kPublishHelp =
    "Publishes the game folder DIR as the patch server tree below ROOT: one package per file,\n"
    "the two file lists and the delete list in a new data directory, then version.txt naming\n"
    "it. Prints what changed for the launchers (added, changed, removed, bytes).\n\n"
    "  --remote-folder NAME  folder below ROOT the server record names (default release)\n"
    "  --translate DIR       the translation folder's files, listed in the translate list\n"
    "  --delete-list FILE    the files launchers delete (default: the previous list again)\n"
    "  --launcher FILE       the launcher to publish instead of DIR's Launcher.exe\n"
    "  --deployment FILE     Key=Value deployment settings (package password, ...)\n"
    "  --jobs N              package workers (default: one per core)\n"
    "  --no-reuse            make every package anew instead of linking unchanged ones\n"
    "  --sign-key FILE       sign the launcher's package with this secret key (keygen)\n"
    "  --force               publish even when nothing changed\n"
    "  --dry-run             only print what would be published and removed\n"
    "  --keep N              then remove all but the N newest data directories (never the\n"
    "                        one version.txt names)\n";
constexpr const char* kServerRecordHelp =
    "Writes the server record (UpgradeClient.bin) that points launchers at ADDRESS and the\n"
    "remote folder NAME, for pack mode 1 (files in the pack) or 0 (loose files).\n";
constexpr const char* kKeygenHelp =
    "Writes an Ed25519 key pair: PREFIX.key (secret, for --sign-key) and PREFIX.pub.\n";
constexpr const char* kStatuses = "\nExit status: 0 done, 1 failed, 2 usage.\n";

// For command lines that cannot be parsed: the message and the usage of all three commands go to
// standard error, and the result is the exit code for main to return.
int Usage(const std::string& error) {
  std::fprintf(stderr, "patch-publish: %s\nusage:\n%s%s%s", error.c_str(), kPublishUsage,
               kServerRecordUsage, kKeygenUsage);
  return 2;
}

int Help(const char* usage, const char* help) {
  std::printf("Usage:\n%s\n%s%s", usage, help, kStatuses);
  return 0;
}

// A missing or unreadable label is printed as such and still ends with 0.
int Version() {
  platform::VersionLabel label;
  const bool labelled = platform::ReadOwnVersionLabel(&label) == platform::VersionLabelResult::kOk;
  std::printf("patch-publish %s\n", labelled ? label.fileVersion.c_str() : "(no version label)");
  return 0;
}

// Looks at every argument, whatever its place, so "--help" is also found where another option's
// value would stand.
bool Has(publish::Args args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

// For work that failed after the command line was accepted. It leaves out the usage text, which
// would not help there, and returns 1 instead of 2.
int Fail(const std::string& error) {
  std::fprintf(stderr, "patch-publish: %s\n", error.c_str());
  return 1;
}

// Help and version are looked for before parsing, so they work without the required options. Parse
// errors end with 2, later ones with 1.
int RunServerRecord(publish::Args args) {
  if (Has(args, "--help")) return Help(kServerRecordUsage, kServerRecordHelp);
  if (Has(args, "--version")) return Version();
  publish::ServerRecordOptions options;
  if (std::string error = publish::ParseServerRecordArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  if (options.deployment) {
    // Must come before WriteServerRecord, which takes the zone label and the record password from
    // the settings this call installs.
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
  if (Has(args, "--help")) return Help(kKeygenUsage, kKeygenHelp);
  if (Has(args, "--version")) return Version();
  // Exactly two arguments are accepted, "--out" and a prefix that is not empty; anything more or
  // less is a usage error.
  if (args.size() != 2 || args[0] != "--out" || args[1].empty()) {
    return Usage("keygen takes --out PREFIX");
  }
  const std::string prefix(args[1]);
  std::string publicKey;
  if (std::string error = publish::WriteKeyPair(prefix, &publicKey); !error.empty()) {
    return Fail(error);
  }
  // The public key is printed as a ready settings line for a deployment file. Of the secret key
  // only the file name is shown, so the key itself does not end up in a terminal or log.
  std::printf(
      "secret key written to %s.key (pass it to --sign-key; keep it private)\n"
      "public key written to %s.pub; deployment setting:\nupdatePublicKey=%s\n",
      prefix.c_str(), prefix.c_str(), publicKey.c_str());
  return 0;
}

// Runs a publish and reports one of three outcomes: published, dry run, or nothing changed. Its
// help differs from the other commands' because it also stands for the whole tool, so it lists
// every usage block.
int RunPublish(publish::Args args) {
  if (Has(args, "--help")) {
    std::printf(
        "patch-publish: the operators' publisher of the patch server tree.\n\nUsage:\n%s%s%s\n%s"
        "\n\"patch-publish COMMAND --help\" describes server-record and keygen.\n%s",
        kPublishUsage, kServerRecordUsage, kKeygenUsage, kPublishHelp, kStatuses);
    return 0;
  }
  if (Has(args, "--version")) return Version();
  publish::PublishOptions options;
  if (std::string error = publish::ParsePublishArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  publish::PublishResult result;
  // Notes and progress go to standard error, so standard output carries only the result and can be
  // piped or saved.
  if (std::string error = publish::Publish(options, stderr, &result); !error.empty()) {
    return Fail(error);
  }
  // In a dry run the names in `removed` are only candidates, so the wording has to differ.
  const char* removal = options.dryRun ? "would remove data directory" : "removed data directory";
  if (result.published) {
    publish::PrintChanges(stdout, result.changes);
    std::printf(
        "published \"%s\": %zu main and %zu translate entries, %zu packages made, %zu "
        "reused\ndata directory: %s\n",
        result.versionLine.c_str(), result.mainEntries, result.translateEntries,
        result.packagesMade, result.packagesReused, result.dataDir.c_str());
  } else if (options.dryRun) {
    publish::PrintChanges(stdout, result.changes);
    std::printf("dry run: nothing written\n");
  } else {
    // Reached only without --dry-run and without --force, when the comparison found no difference.
    std::printf(
        "nothing changed since the published version: nothing published (--force "
        "publishes anyway)\n");
  }
  // Outside the branches above, because --keep can remove directories even when nothing was
  // published. Each name has its own line after a tab, which keeps the output easy to split.
  for (const std::string& name : result.removed) std::printf("%s\t%s\n", removal, name.c_str());
  return 0;
}

}  // namespace

// The first argument picks the command, and subspan(1) drops that word before the rest is parsed.
// Args is a span that owns nothing, so `all` must live until the command returns, as it does here.
int main(int argc, char** argv) {
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  if (!all.empty() && all[0] == "--version") return Version();
  if (!all.empty() && all[0] == "server-record") {
    return RunServerRecord(publish::Args(all).subspan(1));
  }
  if (!all.empty() && all[0] == "keygen") return RunKeygen(publish::Args(all).subspan(1));
  // Everything else is taken as publish options, including an empty command line and a misspelled
  // command name.
  return RunPublish(all);
}

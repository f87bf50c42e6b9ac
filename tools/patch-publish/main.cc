// patch-publish: publishes a game folder as the patch server tree the launcher reads, signs,
// renews and verifies its release records, and writes server records. Usage in PublishOptions.h;
// "--help" and "--version" for the tool and each subcommand print to standard output and end with
// 0; exit code 0 success, 1 failure, 2 usage.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/VersionLabel.h"
#include "tools/patch-publish/LauncherSigning.h"
#include "tools/patch-publish/PublishOptions.h"
#include "tools/patch-publish/Publisher.h"
#include "tools/patch-publish/ReleaseSigning.h"
#include "tools/patch-publish/ReleaseVerify.h"
#include "tools/patch-publish/ServerLayout.h"
#include "tools/patch-publish/ServerRecordCommand.h"

namespace {

// Each command's usage lines are kept apart from its help text, because Usage prints all the usage
// lines together while Help shows those of one command.
constexpr const char* kPublishUsage =
    "  patch-publish --game DIR --out ROOT [--remote-folder NAME] [--translate DIR]\n"
    "                [--delete-list FILE] [--launcher FILE] [--deployment FILE]\n"
    "                [--jobs N] [--no-reuse] [--sign-key FILE [--valid-for DAYS]\n"
    "                [--next-key PUB]] [--force] [--dry-run] [--keep N]\n"
    "                [--delta-versions N | --no-deltas]\n";
constexpr const char* kResignUsage =
    "  patch-publish resign --out ROOT --sign-key FILE [--valid-for DAYS] [--next-key PUB]\n"
    "                [--remote-folder NAME] [--jobs N]\n";
constexpr const char* kVerifyUsage =
    "  patch-publish verify --out ROOT --key PUB [--remote-folder NAME] [--jobs N]\n";
constexpr const char* kServerRecordUsage =
    "  patch-publish server-record --server ADDRESS --remote-folder NAME\n"
    "                --pack-mode 0|1 --out FILE [--deployment FILE]\n";
constexpr const char* kKeygenUsage = "  patch-publish keygen --out PREFIX\n";

// The defaults named in the help texts, such as 90 days or 3 versions, are plain words. Nothing
// ties them to the code, so a changed default has to be changed here by hand.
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
    "  --sign-key FILE       sign the launcher's package and the release with this secret\n"
    "                        key (keygen): the data directory gets release.rec, naming the\n"
    "                        SHA-256 of version.txt's line, the lists, the delete list and\n"
    "                        every file and package, a number one above the last record's\n"
    "                        and an expiry; written only when every file written reads\n"
    "                        back to its digests\n"
    "  --valid-for DAYS      the record expires DAYS days from now (default 90; 0: at once)\n"
    "  --next-key PUB        name the public key in the file PUB as the key that signs the\n"
    "                        records after this one (key rotation), endorsed by --sign-key\n"
    "  --force               publish even when nothing changed\n"
    "  --dry-run             only print what would be published and removed\n"
    "  --keep N              then remove all but the N newest data directories (never the\n"
    "                        one version.txt names)\n"
    "  --delta-versions N    make a delta of each changed file against its bytes in each of\n"
    "                        the N newest older data directories (default 3), kept when\n"
    "                        smaller than 3/4 of its package, listed in deltaindex.txt\n"
    "  --no-deltas           make no deltas and no delta index\n";
constexpr const char* kServerRecordHelp =
    "Writes the server record (UpgradeClient.bin) that points launchers at ADDRESS and the\n"
    "remote folder NAME, for pack mode 1 (files in the pack) or 0 (loose files).\n";
constexpr const char* kResignHelp =
    "Renews the release record of the release version.txt below ROOT names: the same digests\n"
    "with a number one above the last record's and a new expiry, signed with FILE (the key\n"
    "that signed the record, or the next key it names). No file of the release is published;\n"
    "every one is read back first, and nothing is written when one differs from the record.\n\n"
    "  --remote-folder NAME  folder below ROOT (default release)\n"
    "  --valid-for DAYS      the record expires DAYS days from now (default 90; 0: at once)\n"
    "  --next-key PUB        name the public key in the file PUB as the next key (without it\n"
    "                        the record's next key is kept, and dropped once it signs)\n"
    "  --jobs N              read-back workers (default: one per core)\n";
constexpr const char* kVerifyHelp =
    "Checks the release version.txt below ROOT names against the public key in the file PUB:\n"
    "the release record is there, signed by that key and not expired, and\n"
    "version.txt's line, both lists, the delete list and every listed file's package and\n"
    "unpacked bytes are the ones it names. Prints each mismatch; exit status 1 on any.\n\n"
    "  --remote-folder NAME  folder below ROOT (default release)\n"
    "  --jobs N              read workers (default: one per core)\n";
constexpr const char* kKeygenHelp =
    "Writes an Ed25519 key pair: PREFIX.key (secret, for --sign-key) and PREFIX.pub (for\n"
    "verify --key, --next-key and the launchers' updatePublicKey).\n";
// Appended to every help output; the numbers are those Usage, Fail and the Run functions return.
constexpr const char* kStatuses = "\nExit status: 0 done, 1 failed, 2 usage.\n";

// For arguments that cannot be understood. It lists every command's usage, since the mistake may
// be in the choice of command, and returns 2 so that scripts can tell it from a failed run.
// Callers return its value directly.
int Usage(const std::string& error) {
  std::fprintf(stderr, "patch-publish: %s\nusage:\n%s%s%s%s%s", error.c_str(), kPublishUsage,
               kResignUsage, kVerifyUsage, kServerRecordUsage, kKeygenUsage);
  return 2;
}

// Goes to standard output and returns 0, because help that was asked for is not an error.
int Help(const char* usage, const char* help) {
  std::printf("Usage:\n%s\n%s%s", usage, help, kStatuses);
  return 0;
}

int Version() {
  platform::VersionLabel label;
  // A label that cannot be read is no failure: the placeholder text is printed instead and the
  // exit code stays 0.
  const bool labelled = platform::ReadOwnVersionLabel(&label) == platform::VersionLabelResult::kOk;
  std::printf("patch-publish %s\n", labelled ? label.fileVersion.c_str() : "(no version label)");
  return 0;
}

// Compares whole arguments at any position, so "--help" counts even where another option's value
// would stand, while "--help=x" does not match.
bool Has(publish::Args args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

// For work that failed after the arguments were accepted: the message alone, without the usage
// lines, and exit code 1.
int Fail(const std::string& error) {
  std::fprintf(stderr, "patch-publish: %s\n", error.c_str());
  return 1;
}

int RunServerRecord(publish::Args args) {
  // Looked for before parsing, so help and version work even when required options are missing.
  // With both present, help wins.
  if (Has(args, "--help")) return Help(kServerRecordUsage, kServerRecordHelp);
  if (Has(args, "--version")) return Version();
  publish::ServerRecordOptions options;
  if (std::string error = publish::ParseServerRecordArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  // Has to come before the record is written, which takes its zone label and password from the
  // deployment settings. Without the option the settings stay as they are.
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
  if (Has(args, "--help")) return Help(kKeygenUsage, kKeygenHelp);
  if (Has(args, "--version")) return Version();
  // The one form taken is "--out" and a prefix that is not empty, in that order. "--out keys/a"
  // leads to keys/a.key and keys/a.pub; a third argument is refused.
  if (args.size() != 2 || args[0] != "--out" || args[1].empty()) {
    return Usage("keygen takes --out PREFIX");
  }
  // An own string, because the "%s" below needs a closing zero, which a string_view does not
  // promise.
  const std::string prefix(args[1]);
  std::string publicKey;
  if (std::string error = publish::WriteKeyPair(prefix, &publicKey); !error.empty()) {
    return Fail(error);
  }
  // The public key is printed as a finished settings line, ready to copy. Of the secret key only
  // the file name is shown.
  std::printf(
      "secret key written to %s.key (pass it to --sign-key; keep it private)\n"
      "public key written to %s.pub; deployment setting:\nupdatePublicKey=%s\n",
      prefix.c_str(), prefix.c_str(), publicKey.c_str());
  return 0;
}

// 0 gives "1970-01-01 00:00:00 UTC".
std::string UtcText(int64_t seconds) {
  const platform::CalendarTime t = platform::UtcCalendar(seconds);
  // A date with a four-digit year takes 23 characters and the closing zero; a longer text would be
  // cut by snprintf instead of running past the buffer.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

void PrintRelease(const char* what, const publish::SignedRelease& release) {
  // The cast makes the number fit "%llu" on platforms where uint64_t is another type than unsigned
  // long long. The text from UtcText lives until the call ends, so its c_str() may be passed
  // directly.
  std::printf("%s release record %llu, expires %s%s\n", what,
              static_cast<unsigned long long>(release.number), UtcText(release.expires).c_str(),
              release.nextKey ? ", names a next key" : "");
}

int RunResign(publish::Args args) {
  if (Has(args, "--help")) return Help(kResignUsage, kResignHelp);
  if (Has(args, "--version")) return Version();
  publish::ResignOptions options;
  if (std::string error = publish::ParseResignArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  publish::ReleaseSigning signing;
  // An unreadable key file ends with 1 and not 2: the command line was right, the file was not.
  // The key is loaded before the release is touched.
  if (std::string error = publish::LoadSigning(options.signKey, options.nextKey,
                                               options.validForDays, options.jobs, &signing);
      !error.empty()) {
    return Fail(error);
  }
  publish::SignedRelease release;
  // The folder is built from the same two options as in RunVerify, so verifying with equal --out
  // and --remote-folder looks at the release renewed here.
  if (std::string error = publish::Resign(publish::VersionFolder(options.out, options.remoteFolder),
                                          signing, &release);
      !error.empty()) {
    return Fail(error);
  }
  // Reached only when Resign succeeded, so the number and expiry shown are those of the record now
  // on disk.
  PrintRelease("renewed:", release);
  return 0;
}

int RunVerify(publish::Args args) {
  if (Has(args, "--help")) return Help(kVerifyUsage, kVerifyHelp);
  if (Has(args, "--version")) return Version();
  publish::VerifyOptions options;
  if (std::string error = publish::ParseVerifyArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  patch::PublicKey key;
  // Loaded before the tree is read, so a bad key file is reported as a failure and not as a
  // mismatch of the release.
  if (std::string error = publish::LoadPublicKey("--key", options.key, &key); !error.empty()) {
    return Fail(error);
  }
  publish::SignedRelease release;
  // The present time goes in, so a release that passed yesterday can be refused today because its
  // record has expired.
  const std::vector<std::string> mismatches =
      publish::VerifyRelease(publish::VersionFolder(options.out, options.remoteFolder), key,
                             platform::Now(), publish::WorkerCount(options.jobs), &release);
  // Signed numbers start at 1, so 0 means that no record was accepted. The line is printed even
  // when mismatches follow: the signature can be good while a served file differs.
  if (release.number != 0) PrintRelease("verified signature:", release);
  for (const std::string& mismatch : mismatches) {
    std::printf("mismatch: %s\n", mismatch.c_str());
  }
  // One mismatch is enough for exit code 1. Every message has been printed by then, so the
  // operator sees the whole list and not just the first.
  if (!mismatches.empty()) {
    std::printf("%zu mismatches: launchers refuse this release\n", mismatches.size());
    return 1;
  }
  std::printf("the served release is the signed one\n");
  return 0;
}

// Also the way for every command line without a known command word, which is why its help covers
// the whole tool.
int RunPublish(publish::Args args) {
  if (Has(args, "--help")) {
    // The format has eleven "%s": five usage texts, five help texts and the exit statuses. The
    // arguments must keep that number and order, with each help text under its own heading.
    std::printf(
        "patch-publish: the operators' publisher of the patch server tree.\n\nUsage:\n%s%s%s%s%s\n"
        "%s\npatch-publish resign:\n%s\npatch-publish verify:\n%s\npatch-publish "
        "server-record:\n%s\n"
        "patch-publish keygen:\n%s\n\"patch-publish COMMAND "
        "--help\" describes one command.\n%s",
        kPublishUsage, kResignUsage, kVerifyUsage, kServerRecordUsage, kKeygenUsage, kPublishHelp,
        kResignHelp, kVerifyHelp, kServerRecordHelp, kKeygenHelp, kStatuses);
    return 0;
  }
  if (Has(args, "--version")) return Version();
  publish::PublishOptions options;
  if (std::string error = publish::ParsePublishArgs(args, &options); !error.empty()) {
    return Usage(error);
  }
  publish::PublishResult result;
  // Publish gets standard error as its stream, which keeps standard output for the report printed
  // below.
  if (std::string error = publish::Publish(options, stderr, &result); !error.empty()) {
    return Fail(error);
  }
  // Chosen once, as the list of directories is printed after each of the outcomes below; in a dry
  // run the names are only candidates.
  const char* removal = options.dryRun ? "would remove data directory" : "removed data directory";
  // Three outcomes: a new version was published, a dry run showed what would change, or there was
  // nothing to publish. All of them end with exit code 0.
  if (result.published) {
    publish::PrintChanges(stdout, result.changes);
    std::printf(
        "published \"%s\": %zu main and %zu translate entries, %zu packages made, %zu "
        "reused\ndata directory: %s\n",
        result.versionLine.c_str(), result.mainEntries, result.translateEntries,
        result.packagesMade, result.packagesReused, result.dataDir.c_str());
    // With deltaVersions at 0 the line is left out, rather than reporting zero deltas for a step
    // that was not asked for.
    if (options.deltaVersions > 0) {
      std::printf("%zu deltas, %s\n", result.deltas.made,
                  publish::DeltaSummaryLine(result.deltas).c_str());
    }
    // The number stays 0 for an unsigned publish, so no record line is printed then.
    if (result.release.number != 0) PrintRelease("signed:", result.release);
  } else if (options.dryRun) {
    publish::PrintChanges(stdout, result.changes);
    std::printf("dry run: nothing written\n");
  } else {
    std::printf(
        "nothing changed since the published version: nothing published (--force "
        "publishes anyway)\n");
  }
  // One directory per line, with a tab before the name, so a script can split the line even if the
  // name holds blanks.
  for (const std::string& name : result.removed) std::printf("%s\t%s\n", removal, name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's own name. The views point into argv, and the spans made from this
  // vector point into it, so it has to live until the command returns.
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  // Answered here when it comes first; at a later position each command looks for it itself.
  if (!all.empty() && all[0] == "--version") return Version();
  // A command word counts only as the first argument. The test for an empty list must come first,
  // as all[0] needs an element, and subspan(1) then drops the word, so the command sees its
  // options alone.
  if (!all.empty() && all[0] == "server-record") {
    return RunServerRecord(publish::Args(all).subspan(1));
  }
  if (!all.empty() && all[0] == "keygen") return RunKeygen(publish::Args(all).subspan(1));
  if (!all.empty() && all[0] == "resign") return RunResign(publish::Args(all).subspan(1));
  if (!all.empty() && all[0] == "verify") return RunVerify(publish::Args(all).subspan(1));
  // Publishing has no command word. A misspelt one therefore ends up here too and goes to the
  // publish options' parser as an ordinary argument.
  return RunPublish(all);
}

// The command line of patch-publish.
//
//   patch-publish --game DIR --out ROOT [--remote-folder NAME] [--translate DIR]
//                 [--delete-list FILE] [--launcher FILE] [--deployment FILE] [--jobs N]
//                 [--no-reuse] [--sign-key FILE [--valid-for DAYS] [--next-key PUB]] [--force]
//                 [--dry-run] [--keep N] [--delta-versions N | --no-deltas]
//   patch-publish resign --out ROOT --sign-key FILE [--valid-for DAYS] [--next-key PUB]
//                 [--remote-folder NAME] [--jobs N]
//   patch-publish verify --out ROOT --key PUB [--remote-folder NAME] [--jobs N]
//   patch-publish server-record --server ADDRESS --remote-folder NAME --pack-mode 0|1
//                 --out FILE [--deployment FILE]
//   patch-publish keygen --out PREFIX          (parsed in main.cc; key files in LauncherSigning.h)
//
// --sign-key FILE signs the published launcher package and the release record with the Ed25519
// secret key in FILE; the record expires after --valid-for DAYS (0 to 36500, default 90) and
// names --next-key PUB (a public key file) as the key of the records after it.
// --force publishes even when nothing changed; --dry-run only says what would be published
// (and removed); --keep N then removes all but the N newest data directories (KeepVersions.h).
// --delta-versions N (0 to 64, default 3) makes deltas against the N newest older data
// directories (DeltaPublish.h); --no-deltas makes none and writes no delta index.
//
// Parsing checks the form only (required options present, numbers are numbers, the remote
// folder is a plain relative path); the folders and files are checked when they are used.
// Errors are returned as a message; nothing is printed here. Pure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace publish {

using Args = std::span<const std::string_view>;

struct PublishOptions {
  std::string game;
  std::string out;
  std::string remoteFolder = "release";
  std::optional<std::string> translate;
  std::optional<std::string> deleteList;
  std::optional<std::string> launcher;
  std::optional<std::string> deployment;
  std::optional<std::string> signKey;
  unsigned validForDays = 90;
  std::optional<std::string> nextKey;
  unsigned jobs = 0;  // 0: one per core
  bool reuse = true;
  bool force = false;
  bool dryRun = false;
  std::optional<size_t> keep;  // at least 1
  size_t deltaVersions = 3;    // 0 with --no-deltas
};

struct ResignOptions {
  std::string out;
  std::string remoteFolder = "release";
  std::string signKey;
  unsigned validForDays = 90;
  std::optional<std::string> nextKey;
  unsigned jobs = 0;
};

struct VerifyOptions {
  std::string out;
  std::string remoteFolder = "release";
  std::string key;
  unsigned jobs = 0;
};

struct ServerRecordOptions {
  std::string server;
  std::string remoteFolder;
  bool packMode = true;
  std::string out;
  std::optional<std::string> deployment;
};

// Empty on success, otherwise what is wrong.
std::string ParsePublishArgs(Args args, PublishOptions* options);
std::string ParseServerRecordArgs(Args args, ServerRecordOptions* options);
std::string ParseResignArgs(Args args, ResignOptions* options);
std::string ParseVerifyArgs(Args args, VerifyOptions* options);

// Empty when `folder` can name the remote folder below the server: relative, "/"-separated,
// no "." or ".." steps, no blank, "#", "\" or control character.
std::string CheckRemoteFolder(std::string_view folder);

}  // namespace publish

// packtool: command-line access to the launcher's stored streams and pack for operators and
// tests. New subcommands live in their own files and get one entry in kCommands. "--help" (for
// the tool or after a subcommand) and "--version" print to standard output and end with 0; a bad
// command line prints the usage to standard error and ends with 2.
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/VersionLabel.h"
#include "tools/packtool/Commands.h"

namespace {

// The table drives both the lookup in main and the usage text, which lists the commands in this
// order. Names must be unique, since the first match is the one that runs.
constexpr packtool::Command kCommands[] = {
    {"compress", "-1|-9 IN OUT", "Compresses the file IN into the stored stream OUT.",
     packtool::RunCompress},
    {"decompress", "--size N IN OUT",
     "Decompresses the stored stream IN, of N bytes once decompressed, into OUT.",
     packtool::RunDecompress},
    {"list", "--game DIR",
     "Lists the pack's records: key, size, stored size, CRC-32C, split, live or deleted.",
     packtool::RunList},
    {"extract", "--game DIR KEY OUT",
     "Writes the entry KEY to OUT after proving it with its CRC-32C.", packtool::RunExtract},
    {"add", "--game DIR FILE KEY", "Adds FILE to the pack as KEY (a new pack when none).",
     packtool::RunAdd},
    {"remove", "--game DIR KEY", "Removes the entry KEY from the pack.", packtool::RunRemove},
    {"check", "--game DIR [--repair]",
     "Reads every entry back and reports damaged entries and data tails; writes nothing\n"
     "and ends with 1 when anything is damaged. With --repair, removes the damaged\n"
     "entries and cuts the tails, as the launcher does.",
     packtool::RunCheck},
    {"make-package", "FILE OUT [--password P]",
     "Makes the single-file package OUT (named \"_\" + name on the server) of FILE.",
     packtool::RunMakePackage},
    {"unpack-package", "PKG OUTDIR [--password P]",
     "Unpacks the package PKG into OUTDIR and proves the result with its CRC-32C.",
     packtool::RunUnpackPackage},
};

// The stream is a parameter because requested help goes to standard output and a usage error to
// standard error. The views are printed with an explicit length, as a string_view need not end in
// a null character.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "Usage:\n");
  for (const auto& c : kCommands) {
    std::fprintf(out, "  packtool %.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.usage.size()), c.usage.data());
  }
}

// Returns the exit code for bad usage, so main can return the call directly.
int Usage() {
  PrintUsage(stderr);
  return 2;
}

int Help() {
  std::printf("packtool: the launcher's stored streams, packages and pack, for operators.\n\n");
  PrintUsage(stdout);
  std::printf(
      "\nA file named \"-\" is standard input or output. \"packtool COMMAND --help\" describes "
      "one command.\n\nExit status: 0 done, 1 failed (check: damage found), 2 usage.\n");
  return 0;
}

// A binary without a readable version label still prints a line and ends with 0, so asking for the
// version does not fail.
int Version() {
  platform::VersionLabel label;
  const bool labelled = platform::ReadOwnVersionLabel(&label) == platform::VersionLabelResult::kOk;
  std::printf("packtool %s\n", labelled ? label.fileVersion.c_str() : "(no version label)");
  return 0;
}

int CommandHelp(const packtool::Command& c) {
  std::printf("Usage: packtool %.*s %.*s\n\n%.*s\n", static_cast<int>(c.name.size()), c.name.data(),
              static_cast<int>(c.usage.size()), c.usage.data(), static_cast<int>(c.help.size()),
              c.help.data());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come first: argv[1] is read as a string next, and the range starting at argv + 2 is
  // valid only with at least two arguments.
  if (argc < 2) return Usage();
  const std::string_view name = argv[1];
  // The tool's own options count only in first place; after a command name they belong to that
  // command.
  if (name == "--help" || name == "-h") return Help();
  if (name == "--version") return Version();
  // The views point into argv, which lasts as long as the process, so commands may keep them
  // without copying.
  std::vector<std::string_view> args(argv + 2, argv + argc);
  for (const auto& c : kCommands) {
    if (c.name != name) continue;
    // Searched for anywhere among the arguments and before the command runs, so "remove --game DIR
    // KEY --help" describes the command and removes nothing. It wins even where it stands as the
    // value of another option.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) return CommandHelp(c);
    const int rc = c.run(args);
    // Commands return 2 without printing the usage themselves; it is added here, after any message
    // of their own. Other codes become the exit status unchanged.
    return rc == 2 ? Usage() : rc;
  }
  std::fprintf(stderr, "packtool: unknown command '%s'\n", argv[1]);
  return Usage();
}

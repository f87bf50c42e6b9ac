// LauncherOptions: the launcher's long options ("--help", "--version", "--headless",
// "--retries N", "--max-transfers N", "--limit-rate RATE", "--quiet", "--verbose"), parsed with
// getopt_long before anything else runs and taken out of the command line. "-h" and "-V" are
// "--help" and "--version".
//
// Every argument that begins with "--" is a long option; the rest (the check and account
// switches "-f", "-q", "-checkdetail", "-l inst", "-a NAME", "-url", "-noreborn", "-g",
// addresses) is left in `rest`, in order, for the switch matching of app/CheckSwitches.h and the
// start-up, which search the command line as text. A value may follow as "--retries=3" or as
// the next argument. "--max-transfers" takes 1 to app::kMaxTransfers; "--limit-rate" takes bytes
// per second as digits with an optional k or M (1024-based, either case), 0 for no limit, at
// most kMaxLimitRate. An unknown option or a bad value sets `error` (the text for standard
// error); the caller prints the usage and ends with the usage status. Pure apart from
// getopt_long's global state; call from the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace launcher {

struct LauncherOptions {
  static constexpr int kDefaultRetries = 4;
  static constexpr int64_t kMaxLimitRate = int64_t{1} << 30;

  bool help = false;
  bool version = false;
  bool headless = false;
  bool quiet = false;
  bool verbose = false;
  int retries = kDefaultRetries;
  int maxTransfers = 0;           // 0: not given ("LauncherMod.ini" decides)
  int64_t limitRate = -1;         // bytes per second; -1: not given
  std::vector<std::string> rest;  // the other arguments, without the program
  std::string error;              // empty when the command line is valid
};

LauncherOptions ParseLauncherOptions(const std::vector<std::string>& arguments);

// The help text: usage, options, switches and the exit status table.
void PrintLauncherHelp(std::FILE* out);
void PrintLauncherUsage(std::FILE* out);

}  // namespace launcher

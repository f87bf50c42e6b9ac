// LauncherOptions: the launcher's long options ("--help", "--version", "--headless",
// "--retries N", "--quiet", "--verbose"), parsed with getopt_long before anything else runs and
// taken out of the command line.
//
// Every argument that begins with "--" is a long option; the rest (the check and account
// switches "-f", "-q", "-checkdetail", "-l inst", "-a NAME", "-url", "-noreborn", "-g",
// addresses) is left in `rest`, in order, for the switch matching of app/CheckSwitches.h and the
// start-up, which search the command line as text. A value may follow as "--retries=3" or as
// the next argument. An unknown option or a bad value sets `error` (the text for standard
// error); the caller prints the usage and ends with the usage status. Pure apart from
// getopt_long's global state; call from the main thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace launcher {

struct LauncherOptions {
  static constexpr int kDefaultRetries = 4;

  bool help = false;
  bool version = false;
  bool headless = false;
  bool quiet = false;
  bool verbose = false;
  int retries = kDefaultRetries;
  std::vector<std::string> rest;  // the other arguments, without the program
  std::string error;              // empty when the command line is valid
};

LauncherOptions ParseLauncherOptions(const std::vector<std::string>& arguments);

// The help text: usage, options, switches and the exit status table.
void PrintLauncherHelp(std::FILE* out);
void PrintLauncherUsage(std::FILE* out);

}  // namespace launcher

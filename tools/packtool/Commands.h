// Subcommands of packtool. Each takes the arguments after its name, prints its own messages
// to stderr and returns the process exit code: 0 success, 1 failure (or, for check, damage
// found), 2 bad usage. Wherever a file is read or written, "-" is standard input or output.
#pragma once

#include <span>
#include <string_view>

namespace packtool {

using Args = std::span<const std::string_view>;

struct Command {
  std::string_view name;
  std::string_view usage;  // arguments after the name
  std::string_view help;   // what it does, for "--help"
  int (*run)(Args args);
};

// CodecCommands.cc
int RunCompress(Args args);
int RunDecompress(Args args);

// PackCommands.cc: the pack of the game folder given with --game DIR.
int RunList(Args args);
int RunExtract(Args args);
int RunAdd(Args args);
int RunRemove(Args args);
int RunCheck(Args args);

// PackageCommands.cc
int RunMakePackage(Args args);
int RunUnpackPackage(Args args);

}  // namespace packtool

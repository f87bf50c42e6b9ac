// packtool: command-line access to the launcher's stored streams for operators and tests.
// New subcommands live in their own files and get one line in kCommands.
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/packtool/Commands.h"

namespace {

constexpr packtool::Command kCommands[] = {
    {"compress", "-1|-9 IN OUT", packtool::RunCompress},
    {"decompress", "--size N IN OUT", packtool::RunDecompress},
    {"list", "--game DIR", packtool::RunList},
    {"extract", "--game DIR KEY OUT", packtool::RunExtract},
    {"add", "--game DIR FILE KEY", packtool::RunAdd},
    {"remove", "--game DIR KEY", packtool::RunRemove},
    {"check", "--game DIR", packtool::RunCheck},
    {"make-package", "FILE OUT [--password P]", packtool::RunMakePackage},
    {"unpack-package", "PKG OUTDIR [--password P]", packtool::RunUnpackPackage},
};

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const auto& c : kCommands) {
    std::fprintf(stderr, "  packtool %.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.usage.size()), c.usage.data());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view name = argv[1];
  std::vector<std::string_view> args(argv + 2, argv + argc);
  for (const auto& c : kCommands) {
    if (c.name == name) {
      const int rc = c.run(args);
      return rc == 2 ? Usage() : rc;
    }
  }
  std::fprintf(stderr, "packtool: unknown command '%s'\n", argv[1]);
  return Usage();
}

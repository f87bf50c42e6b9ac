/*
 * Gives the pack subcommands their common start: it splits the command line, moves the process
 * into the game folder and opens the pack there. The order matters, because the index path is
 * relative and OpenPack looks for it in whatever folder is current. Operator paths therefore have
 * to go through Outside once a GameFolder exists, or they would be looked up inside the game
 * folder.
 */
#include "tools/packtool/GameFolder.h"

#include "tools/packtool/WholeFile.h"

#include <cstdio>
#include <system_error>

#include "core/TextCodec.h"
#include "platform/FileSystem.h"

namespace packtool {
namespace {

constexpr const char* kIndexPath = "pkg/pkg.idx";

}  // namespace

// Options and positional arguments may come in any order, and a repeated option keeps its last
// value. The positional views point into the caller's text, so that text must outlive `out`. A
// lone "-" has no "--" prefix and stays positional, which lets it name a standard stream.
bool ParsePackArgs(Args args, PackArgs* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--repair") {
      out->repair = true;
    } else if (arg == "--game" || arg == "--password") {
      // The next argument is taken as the value whatever it looks like: "--password --repair" sets
      // the password to "--repair" and leaves repair false.
      if (i + 1 == args.size()) {
        std::fprintf(stderr, "packtool: %.*s needs a value\n", static_cast<int>(arg.size()),
                     arg.data());
        return false;
      }
      (arg == "--game" ? out->game : out->password) = std::string(args[++i]);
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      std::fprintf(stderr, "packtool: unknown option %.*s\n", static_cast<int>(arg.size()),
                   arg.data());
      return false;
    } else {
      out->positional.push_back(arg);
    }
  }
  return true;
}

GameFolder::GameFolder(const std::string& folder) {
  std::error_code error;
  // The old working folder is read before the change, since Outside and the destructor both need
  // it. If reading it fails, the change is not tried.
  previous_ = std::filesystem::current_path(error);
  if (!error) std::filesystem::current_path(folder, error);
  entered_ = !error;
  if (error) {
    std::fprintf(stderr, "packtool: cannot enter game folder %s: %s\n", folder.c_str(),
                 error.message().c_str());
  }
}

GameFolder::~GameFolder() {
  std::error_code ignored;
  if (entered_) std::filesystem::current_path(previous_, ignored);
}

std::string GameFolder::Outside(std::string_view path) const {
  // Tested first, because "-" would otherwise be joined to the old folder like a relative path.
  // Started in /home/op, "out.bin" becomes "/home/op/out.bin".
  if (path == kStandardStream) return std::string(path);
  const std::filesystem::path given(path);
  return given.is_absolute() ? given.string() : (previous_ / given).string();
}

void PrintPackMessage(std::u16string_view text) {
  std::string line = Narrow(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::fprintf(stderr, "packtool: pack: %s\n", line.c_str());
}

bool OpenPack(pack::PackCtrl& ctrl, bool mayBeNew) {
  ctrl.SetFastCompression(true);  // as the launcher stores files
  const platform::PathKind index = platform::GetPathKind(kIndexPath);
  // Just a missing path counts as a new pack. Something else at that path, such as a folder, falls
  // through to the error below even when `mayBeNew` is set.
  if (index == platform::PathKind::kMissing && mayBeNew) {
    platform::MakeFolder("pkg");
    ctrl.PackOpen();  // an empty pack: its complaints about missing files say nothing new
    ctrl.SetMessageSink(PrintPackMessage);
    return true;
  }
  ctrl.SetMessageSink(PrintPackMessage);
  if (index != platform::PathKind::kFile || !ctrl.PackOpen()) {
    std::fprintf(stderr, "packtool: cannot read the pack index %s\n", kIndexPath);
    return false;
  }
  return true;
}

std::u16string Wide(std::string_view text) {
  return core::ToWide(text);
}

std::string Narrow(std::u16string_view text) {
  return core::ToNarrow(text);
}

}  // namespace packtool

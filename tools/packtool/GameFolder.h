// What the pack subcommands of packtool share: their options, the game folder they work in and
// the pack they open there.
//
// ParsePackArgs splits "--game DIR", "--password P" and "--repair" from the positional arguments. A
// GameFolder makes the game folder the working folder for its lifetime, as the launcher runs,
// while Outside() keeps the operator's own relative paths meaning what they meant. OpenPack
// opens ".\pkg" with the pack's messages going to stderr. Messages name the file and the
// reason; nothing throws. Single-threaded, like the tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackCtrl.h"
#include "tools/packtool/Commands.h"

namespace packtool {

struct PackArgs {
  std::optional<std::string> game;
  std::optional<std::string> password;
  bool repair = false;
  std::vector<std::string_view> positional;
};

// False (after a message) on an unknown option or an option without its value.
bool ParsePackArgs(Args args, PackArgs* out);

class GameFolder {
 public:
  explicit GameFolder(const std::string& folder);
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // False (after a message) when the folder could not be entered.
  bool Entered() const { return entered_; }
  // `path` made absolute against the working folder the tool was started in; "-" stays.
  std::string Outside(std::string_view path) const;

 private:
  std::filesystem::path previous_;
  bool entered_ = false;
};

// Prints one pack message to stderr.
void PrintPackMessage(std::u16string_view text);

// Opens the pack of the working folder. With `mayBeNew` a missing index opens an empty pack
// (the pack folder is created); otherwise it is an error.
bool OpenPack(pack::PackCtrl& ctrl, bool mayBeNew);

std::u16string Wide(std::string_view text);
std::string Narrow(std::u16string_view text);

}  // namespace packtool

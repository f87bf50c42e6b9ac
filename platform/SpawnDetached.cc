/*
 * Builds the spawn file actions and attributes, then starts the program and returns without
 * keeping its process id. Each setup step after the first runs only if those before it succeeded,
 * so the caller gets the first error value.
 */
#include "platform/SpawnDetached.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace platform {
namespace {

// Pairs the init and destroy calls of both spawn objects, so each return path frees them; copying
// is off because two owners would destroy the same objects twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* Actions() { return &actions_; }
  posix_spawnattr_t* Attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

int SpawnDetached(const std::string& program, const std::vector<std::string>& argv) {
  if (program.empty() || argv.empty()) return EINVAL;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  // Not every descriptor the launcher opens is close-on-exec (the instance lock must survive
  // the hand-over to the copy), and the game must not keep the lock once the launcher ends.
  int error = posix_spawn_file_actions_addclosefrom_np(setup.Actions(), 3);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  if (error == 0) error = posix_spawnattr_setsigdefault(setup.Attributes(), &all);
  if (error == 0) error = posix_spawnattr_setsigmask(setup.Attributes(), &none);
  if (error == 0) {
    // The signal sets stored above take effect only with their flags; POSIX_SPAWN_SETSID starts
    // the child in a new session, without the launcher's controlling terminal.
    error = posix_spawnattr_setflags(
        setup.Attributes(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (error != 0) return error;
  pid_t pid = -1;
  return posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attributes(), args.data(),
                      environ);
}

}  // namespace platform

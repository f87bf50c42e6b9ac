// Starting a program that outlives the launcher: the game.
//
// SpawnDetached() starts `program` (looked up in PATH when it holds no "/") with `argv` (whose
// argv[0] need not name the program), no shell, in a session of its own, with this process's
// environment, working folder and standard streams, and does not wait for it. Descriptors
// above the standard streams are closed in the new program whatever their close-on-exec flag,
// so it holds none of the launcher's files or locks; signal dispositions and the signal mask
// are back to their defaults. Returns 0 when the program was started, or the errno value of
// the failure (ENOENT, EACCES, ...; EINVAL for an empty program or argv). The child is never
// waited for: once the launcher has ended, the system reaps it. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace platform {

int SpawnDetached(const std::string& program, const std::vector<std::string>& argv);

}  // namespace platform

// The state a patch session keeps after each step, as its error report lines number it
// ("ErrorCode:%d"). The last file's or step's result wins; a stop or a storage failure is final
// for the session.
#pragma once

#include <cstdint>

namespace patch {

enum class SessionState : int16_t {
  kOk = 0,
  kStopped = 1,
  kLauncherMissing = 2,  // the lists name no "launcher.exe"
  kUnpackFailed = 3,     // a package did not unpack
  kChecksum = 5,         // unpacked bytes or the launcher's signature did not match
  kLocalStorage = 6,     // storing failed for a cause that repeats (no space, read-only, I/O)
};

inline int StateCode(SessionState state) {
  return static_cast<int>(state);
}

}  // namespace patch

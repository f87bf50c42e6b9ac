// The launcher's own files in the game folder, which no patch server may install, replace or
// delete.
//
// The launcher reads its configuration, server record, login companion and lock from the
// folder it runs in, which is the game folder (the start-up makes the executable's folder the
// working folder): "deployment.ini" (keys, the game wrapper), "UpgradeClient.bin" and
// "locale.info" (the patch server), "LauncherMod.ini" (transfer and login settings),
// "regpath.ini" and "regpath_1.ini" (the registry paths, the second used where "idc.ini" is),
// "libsteam_companion.so" (loaded into the launcher), "Launcher.lock" (the folder lock, whose
// replacement would end the lock), the signed release's state ("ReleaseState.txt",
// "ReleaseRecord.rec" and its ".new", "GameProof.txt"), and the executables "Launcher.exe"
// and "_Launcher.exe". A
// list entry or a delete list line naming one of them would hand the server the launcher
// itself; only the self-update (SelfUpdate.h) replaces "Launcher.exe", through its own entry.
//
// LauncherOwnFile(path) resolves `path` (a name from a list or the delete list) as the game
// folder does: "\" and "/" separate, letter case does not count, tab, CR and LF are dropped as
// the path key drops them, "." and empty components name no level, a component of dots and
// blanks with two dots or more steps up (SafeGamePath.h), and trailing dots and blanks of the
// name are dropped as Windows drops them. It gives the own file's name as spelled above when
// the path names one directly in the game folder ("deployment.ini", ".\DEPLOYMENT.INI",
// "data\..\deployment.ini"), and an empty view otherwise ("data\deployment.ini", a path that
// leaves the folder). Allocates nothing.
//
// IsSelfUpdateEntry(name) tells whether a list entry is the self-update's: its path key is
// "launcher.exe", the entry SelfUpdate looks up and the per-file check passes over. Another
// spelling that reaches "Launcher.exe" ("Launcher.exe.") is refused like any own file.
//
// OwnFileRefusal is the cause a session records for a refused entry or line: bad data from the
// server, naming it as the server wrote it (escaped, SafeGamePath.h).
//
// Pure; thread-safe.
#pragma once

#include <string_view>

#include "patch/SessionResult.h"

namespace patch {

std::u16string_view LauncherOwnFile(std::u16string_view path);
bool IsSelfUpdateEntry(std::u16string_view name);

// Where a server named an own file.
enum class OwnFileSource {
  kFileList,    // an entry of a file list: it would be installed or replaced
  kDeleteList,  // a line of the delete list: it would be deleted
};

Cause OwnFileRefusal(std::u16string_view name, OwnFileSource source);

// Whether a list or delete list may name the launcher's own files: only one proved against
// the release record signed by the key the launcher trusts (ReleaseGuard.h) may; a list of an
// unsigned release never.
// True when a list entry `name` is one of the launcher's own files that only a signed release
// may name: an own file other than the self-update's entry.
bool IsRefusableOwnFile(std::u16string_view name);

enum class OwnFileRule {
  kRefused,
  kSignedRelease,
};

}  // namespace patch

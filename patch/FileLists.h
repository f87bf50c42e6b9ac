// Reading the file lists and the list of files the game client could not load.
//
// ParseFileList reads one list file (ListLine.h) into a map: lines in pieces of
// TextLineReader::kListLine bytes, each converted from 8-bit text; lines that are no list line
// are skipped silently. An entry is refused (left out, written to the error report, and with
// `refused` its cause added there, bad data naming the entry as written, so the session can
// name the refusal) when its name would leave the game folder (SafeGamePath.h), when its size is
// no exact 32-bit count (beyond 4 GiB, negative), or when it names one of the launcher's own
// files (LauncherOwnFile.h) other than the self-update's "Launcher.exe" entry; with
// OwnFileRule::kSignedRelease (a list proved against the signed record) an own file is kept.
// It fails only when the file cannot be read. ParseFileListText tells whether the text reads as
// a list at all: false for a page (markup where the first name belongs) and for text whose
// lines are all no list lines; a text of blank lines (an empty list) is one.
//
// ForgetInstalledState runs on the thread that starts sessions, while none runs.
//
// LoadForcedList reads "./LoadFail.log" (written by the game client): every line that does not
// start with "#" and is not empty adds its path key to `forced`; a missing file adds nothing.
//
// Each call runs on the session's worker thread (LoadForcedList on the window's, while the
// engine is made); the maps are the caller's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/TinyMap.h"
#include "patch/FileListMap.h"
#include "patch/LauncherOwnFile.h"

namespace patch {

inline constexpr char16_t kMainList[] = u"GameDataFileList.txt";
inline constexpr char16_t kTranslateList[] = u"GameDataTranslateFileList.txt";
inline constexpr char16_t kMainOldList[] = u"GameDataFileList_old.txt";
inline constexpr char16_t kTranslateOldList[] = u"GameDataTranslateFileList_old.txt";
inline constexpr char16_t kForcedListFile[] = u"./LoadFail.log";

bool ParseFileList(FileListMap& map, std::u16string_view path,
                   std::vector<Cause>* refused = nullptr,
                   OwnFileRule ownFiles = OwnFileRule::kRefused);
// The same over the bytes of a list file; false when they are no list.
bool ParseFileListText(FileListMap& map, std::string_view text,
                       std::vector<Cause>* refused = nullptr,
                       OwnFileRule ownFiles = OwnFileRule::kRefused);

// Deletes the main installed-state list in the working folder (its read-only mark first), so
// the next session compares every file again. A missing list is no failure.
void ForgetInstalledState();

void LoadForcedList(core::TinyMap<void*>& forced);
// The same over the bytes of a LoadFail.log.
void LoadForcedListText(core::TinyMap<void*>& forced, std::string_view text);

}  // namespace patch

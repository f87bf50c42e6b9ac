// Applying the server's delete list "delfilelist.txt" once per content.
//
// ApplyDeleteList takes the CRC-32C of the local "delfilelist.txt" (0 when it cannot be read)
// and looks for it in the history "delFileHistory.txt" (UTF-16LE without byte-order mark, one
// line "<decimal CRC>l" CR LF per delete list applied; created empty when missing). When the
// CRC is there, nothing more happens. Otherwise every line of the delete list (pieces of
// TextLineReader::kDeleteListLine bytes; empty lines skipped) is removed: from the pack when it
// holds that path ("Remove Pack File[%s]" in the error report), else as a loose file below the
// working folder ("Remove Raw File[%s]" when one was deleted). A path that would leave the game
// folder (SafeGamePath.h) is written to the report, escaped, and skipped. A path naming one of
// the launcher's own files (LauncherOwnFile.h) is never removed: it is written to the report,
// its cause (bad data, naming it) is recorded in `result`, and the list counts as not carried
// out, so every start that gets this list refuses it again; with OwnFileRule::kSignedRelease
// (a delete list proved against the signed record) it is removed as any other path.
//
// The CRC goes into the history only when the list was carried out: every path is gone
// (removed now or already absent) and the pack index that forgets the removed entries is saved.
// A path that cannot be removed is named in the report with the system's reason, the history
// is left as it was and the next start tries the whole list again. The history is rewritten
// whole (write to a temporary file, flush, rename). A line of 51 "-" closes the step.
//
// `proved` (may be null) is the list's bytes as already read and proved against the signed
// record: they are applied instead of reading the file again (and of what it may hold by
// then). `pack` may be null (no pack: loose files only); it, `result` and `proved` are the
// caller's. Runs on the session's worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/PackCtrl.h"
#include "patch/LauncherOwnFile.h"
#include "patch/SessionResult.h"

namespace patch {

inline constexpr char16_t kDeleteListFile[] = u"delfilelist.txt";
inline constexpr char16_t kDeleteHistoryFile[] = u"delFileHistory.txt";

// True when the list was carried out (or had been before).
bool ApplyDeleteList(pack::PackCtrl* pack, SessionResult& result,
                     OwnFileRule ownFiles = OwnFileRule::kRefused,
                     const std::string* proved = nullptr);

// True when a line of the history text (UTF-16LE bytes) holds `crc`.
bool DeleteHistoryHolds(std::string_view history, uint32_t crc);

}  // namespace patch

// VersionAndLists: the session steps that fetch the version file, the two file lists and the
// delete list from the patch server.
//
// GetVersion fetches "CompressionGameData/version.txt" (relative to the server and remote
// folder only) in up to 50 rounds and sets the client's version directory to its first line
// without the line end; the file is deleted afterwards. LoadFileLists empties g_NewFileList,
// requests both lists' packages and "delfilelist.txt" at once (ListPrefetch.h), then takes
// "GameDataFileList.txt" and "GameDataTranslateFileList.txt" with FetchList and finally
// "delfilelist.txt", whose fetch is not examined; each file's attempt is judged at its turn as
// its download's first (a cut list is resumed, a page refused, by the download's own rule).
// FetchList has the list's package "_" + name in "<work prefix>new_gamedata\data\", unpacks it
// there, copies the list over the working folder's copy, and reads it into g_NewFileList
// (FileLists.h). An entry the list may not hold (one of the launcher's own files, a name leaving
// the game folder, a size beyond 32 bits) is left out of g_NewFileList there; Refusal() then
// gives the cause of the first one of this LoadFileLists (the engine records it and keeps the
// "_old" lists, copies of the server's, from naming it).
//
// Failures: GetVersion writes "m_UseFtp = false 2" and returns false (the session then uses
// "/CompressionGameData"); a list that cannot be fetched, unpacked or read ends LoadFileLists
// with "Dump file: %s error!! ErrorCode:%d" in the error report, acknowledging a pending stop.
// What the server sent in place of a file is never used: a version.txt whose line is no
// version line (patch/VersionLine.h: an HTML page, blanks, markup) ends GetVersion at once, a
// list package that does not unpack or a list that reads as no list (an HTML page) ends
// LoadFileLists; ServedDataRefusal() then names the file and why (bad data), and the session
// ends with it.
// Downloads only end without the file when a stop is requested (or, for the translate list,
// after 4 attempts): see CDownloadClient.
//
// With a release record in force (SetRelease, ReleaseGuard.h) each list's package is compared
// with the record as served and its text once unpacked, before the text is copied or parsed, and
// the delete list once fetched; a mismatch ends LoadFileLists with false and ReleaseRefusal()
// naming the file and why (a refused delete list is deleted, so nothing applies it).
// A list beyond the caps of patch/ListLimits.h is refused the same way, signed or not, before
// it is parsed.
//
// The client, host, pack and the two session callbacks are the engine's and must outlive this
// object. `stopCheck` is the engine's StopCheck (acknowledges a pending stop once; true while
// stopping); `state` reads the engine's result code. Used on the session's worker thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CStringTable.h"
#include "pack/PackCtrl.h"
#include "patch/CDownloadClient.h"
#include "patch/ListPrefetch.h"
#include "patch/PatchHost.h"
#include "patch/ReleaseGuard.h"
#include "patch/SessionResult.h"

namespace patch {

class VersionAndLists {
 public:
  static constexpr int kVersionRounds = 50;
  static constexpr char16_t kDefaultVersionDir[] = u"/CompressionGameData";

  VersionAndLists(CDownloadClient& client, PatchHost& host, pack::PackCtrl& pack,
                  const std::atomic<bool>& stopRequested, std::function<bool()> stopCheck,
                  std::function<int()> state);
  VersionAndLists(const VersionAndLists&) = delete;
  VersionAndLists& operator=(const VersionAndLists&) = delete;

  // Prefix of the local paths (".\" unless changed) and the log base of the error report's
  // lines (the engine's "http://<server>/<remote folder>").
  void SetWorkPrefix(std::u16string_view prefix) { m_WorkPrefix = prefix; }
  void SetLogBase(std::u16string_view base) { m_LogBase = base; }
  // The record the lists are held to; null (the default) or one without a key: none. The
  // guard is the caller's and outlives the calls.
  void SetRelease(const ReleaseGuard* release) { m_Release = release; }
  // Why the last LoadFileLists refused a list or the delete list as not the signed release's;
  // kNone when it did not.
  const Cause& ReleaseRefusal() const { return m_ReleaseRefusal; }
  // Why the last GetVersion or LoadFileLists refused what the server sent as no version line or
  // no list; kNone when it did not.
  const Cause& ServedDataRefusal() const { return m_ServedDataRefusal; }
  // The delete list's bytes as the last LoadFileLists proved them against the record; null
  // without a record in force (the delete list is then read where it is applied).
  const std::string* ProvedDeleteList() const {
    return m_ProvedDeleteList ? &*m_ProvedDeleteList : nullptr;
  }

  bool GetVersion();
  bool LoadFileLists();
  // The cause for the first entry refused since LoadFileLists began; none when every entry was
  // taken.
  std::optional<Cause> Refusal() const;

 private:
  bool StopRequested() const { return m_StopRequested.load(); }
  // Fetches (unless `prefetched` holds it), unpacks, proves and reads one list.
  bool FetchList(std::u16string_view listName, ListPrefetch& prefetched);
  // Where the list's package is fetched to.
  std::u16string ListPackagePath(std::u16string_view listName) const;
  void PostPhase(const char16_t* key, uint32_t colour);
  bool Guarded() const { return m_Release != nullptr && m_Release->KeyConfigured(); }
  // False, with the refusal kept, when `problem` is not empty.
  bool Proved(std::u16string_view file, const std::string& problem);
  // False, with the served-data refusal of `remote` (its address under the log base) kept.
  bool RefuseServed(std::u16string_view remote, const std::string& problem);
  // Reads `path` into `text` and runs `prove` on it; false, with a refusal kept (the file's
  // own, or that it cannot be read back), when either fails.
  bool ReadProved(std::u16string_view path, std::string* text, const std::function<bool()>& prove);

  CDownloadClient& m_Client;
  PatchHost& m_Host;
  pack::PackCtrl& m_Pack;
  const std::atomic<bool>& m_StopRequested;
  std::function<bool()> m_StopCheck;
  std::function<int()> m_State;
  app::CStringTable m_Strings;
  std::u16string m_WorkPrefix = u".\\";
  std::u16string m_LogBase;
  const ReleaseGuard* m_Release = nullptr;
  Cause m_ReleaseRefusal;
  Cause m_ServedDataRefusal;
  std::optional<std::string> m_ProvedDeleteList;
  // The causes of the refused entries, in list order.
  std::vector<Cause> m_Refused;
};

}  // namespace patch

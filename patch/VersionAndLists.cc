/*
 * Fetches the server's version line and the lists of an update, and turns them into g_NewFileList
 * and, under a signed release, a proved delete list. GetVersion() comes first, as it sets the
 * client's version folder that LoadFileLists() puts into its reported addresses. LoadFileLists()
 * requests three files together, then FetchList() takes each of the two lists through download,
 * proof, unpacking and parsing before the delete list gets its turn. A failed proof or limit is
 * kept in m_ReleaseRefusal, served data of the wrong kind in m_ServedDataRefusal, and list entries
 * turned down in m_Refused.
 */
#include "patch/VersionAndLists.h"

#include <cerrno>
#include <utility>

#include "core/FileMgr.h"
#include "core/TextCodec.h"
#include "patch/DeleteList.h"
#include "patch/FileListMap.h"
#include "patch/FileLists.h"
#include "patch/LauncherOwnFile.h"
#include "patch/ListLimits.h"
#include "patch/ListPrefetch.h"
#include "patch/PackageUnpack.h"
#include "patch/TextLineReader.h"
#include "patch/VersionLine.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

constexpr char16_t kVersionFile[] = u"version.txt";
constexpr char16_t kVersionRemote[] = u"CompressionGameData/version.txt";

std::string Narrow(std::u16string_view path) {
  return core::ToNarrow(path);
}

// Clears the file's read-only state and deletes it: 0 or errno.
int ClearAndRemove(std::u16string_view path) {
  // Windows does not delete a read-only file, so the attribute has to go first.
  platform::ClearReadOnly(Narrow(path));
  return platform::RemoveFile(Narrow(path));
}

// Writes `bytes` over the file `to`, replacing it.
bool WriteOver(std::string_view bytes, std::u16string_view to) {
  platform::ClearReadOnly(Narrow(to));
  platform::File out = platform::File::Open(Narrow(to), platform::File::Mode::kWrite);
  // Close() counts towards the result because a buffered write may fail only then.
  return out.IsOpen() && out.WriteAll(bytes.data(), bytes.size()) && out.Close();
}

// The first line of the text file at `path` without its line end; false when unreadable.
bool ReadFirstLine(std::u16string_view path, std::string* line) {
  std::string text;
  if (!ReadTextFile(path, &text)) return false;
  // A readable file without a line gives true and an empty string; GetVersion() leaves judging
  // that to VersionLineProblem().
  TextLineReader lines(text, TextLineReader::kVersionLine);
  std::string_view first;
  *line = lines.Next(&first) ? std::string(first) : std::string();
  return true;
}

// Whether the file at `path` starts as markup does (a page served in its place).
bool StartsAsPage(std::u16string_view path) {
  platform::File file = platform::File::Open(Narrow(path), platform::File::Mode::kRead);
  char first = 0;
  // Just the first byte is looked at, so an empty or unreadable file, or a page that begins with a
  // blank, does not count as markup.
  return file.IsOpen() && file.Read(&first, 1) == 1 && first == '<';
}

}  // namespace

VersionAndLists::VersionAndLists(CDownloadClient& client, PatchHost& host, pack::PackCtrl& pack,
                                 const std::atomic<bool>& stopRequested,
                                 std::function<bool()> stopCheck, std::function<int()> state)
    : m_Client(client),
      m_Host(host),
      m_Pack(pack),
      m_StopRequested(stopRequested),
      m_StopCheck(std::move(stopCheck)),
      m_State(std::move(state)) {}

void VersionAndLists::PostPhase(const char16_t* key, uint32_t colour) {
  m_Host.Post(PatchNotification::Phase(m_Strings.GetText(key), colour));
}

bool VersionAndLists::GetVersion() {
  // A copy left from before is removed, so the line read below comes from this call's download.
  ClearAndRemove(kVersionFile);
  // The version file lies beside the data directories, so no directory is put in its address.
  m_Client.SetVersionDir(u"");
  m_ServedDataRefusal = {};
  for (int round = 0; round < kVersionRounds; ++round) {
    // A failed download or an unreadable file uses up one round, while a line that was read but is
    // no version ends the loop at once.
    if (!m_Client.Download(kVersionFile, kVersionRemote, u"./version.txt", 0, BadData::kFinal))
      continue;
    std::string line;
    if (!ReadFirstLine(u"./version.txt", &line)) continue;
    // Never a folder name: what came is not the version line (a portal's page, say).
    if (const std::string problem = VersionLineProblem(line); !problem.empty()) {
      ClearAndRemove(kVersionFile);
      // The version folder is still empty here, so the reported address has no folder part.
      return RefuseServed(kVersionRemote, problem);
    }
    m_Client.SetVersionDir(core::ToWide(line));
    ClearAndRemove(kVersionFile);
    return true;
  }
  // Reached when no round gave a readable file; m_ServedDataRefusal stays empty, which tells this
  // case from a refused line.
  report::WriteSessionReport(u"m_UseFtp = false 2");
  ClearAndRemove(kVersionFile);
  return false;
}

// An empty `problem` means the check passed. Otherwise the cause is stored and false returned, so
// a caller can return the result directly.
bool VersionAndLists::Proved(std::u16string_view file, const std::string& problem) {
  if (problem.empty()) return true;
  m_ReleaseRefusal = {CauseKind::kBadData, Narrow(file), problem};
  return false;
}

bool VersionAndLists::RefuseServed(std::u16string_view remote, const std::string& problem) {
  const std::u16string dir(m_Client.VersionDir().View());
  // With base "B", folder "V1" and remote "x.txt" this gives "B/V1/x.txt"; with no folder set,
  // "B/x.txt" without a doubled slash.
  const std::u16string address =
      m_LogBase + u"/" + (dir.empty() ? u"" : dir + u"/") + std::u16string(remote);
  m_ServedDataRefusal = {CauseKind::kBadData, Narrow(address), problem};
  report::WriteSessionReport(u"Refused: %s", CauseText(m_ServedDataRefusal));
  return false;
}

bool VersionAndLists::LoadFileLists() {
  m_ReleaseRefusal = {};
  m_ServedDataRefusal = {};
  m_ProvedDeleteList.reset();
  // Cleared once for both lists, because each FetchList() parses into the same g_NewFileList and
  // m_Refused.
  g_NewFileList.Clear();
  m_Refused.clear();
  core::FileMgr files;
  // The list packages are fetched into this folder, so it must exist before the prefetch runs.
  files.DirCreate((m_WorkPrefix + u"new_gamedata\\data").c_str());
  // Requested together, taken one by one below: the delete list is read only at its turn,
  // after both lists passed their checks.
  ClearAndRemove(kDeleteListFile);
  ListPrefetch prefetched(m_Client, m_StopRequested);
  // The second value of each pair is the local path, and Take() is later asked for the result by
  // that same path. FetchList() therefore has to build it with ListPackagePath() too.
  prefetched.Run({{u"_" + std::u16string(kMainList), ListPackagePath(kMainList)},
                  {u"_" + std::u16string(kTranslateList), ListPackagePath(kTranslateList)},
                  {kDeleteListFile, kDeleteListFile}});
  for (const char16_t* list : {kMainList, kTranslateList}) {
    if (FetchList(list, prefetched)) continue;
    report::WriteSessionReport(
        u"Dump file: %s error!! ErrorCode:%d",
        m_LogBase + std::u16string(m_Client.VersionDir().View()) + u"/" + list, m_State());
    m_StopCheck();
    return false;
  }
  const bool fetched = m_Client.Download(kDeleteListFile, kDeleteListFile, kDeleteListFile, 0,
                                         BadData::kFinal, prefetched.Take(kDeleteListFile));
  // Without a signed release the delete list is not required: a failed download still gives true,
  // and m_ProvedDeleteList stays unset.
  if (!Guarded()) return true;
  std::string deleteList;
  if (!fetched || !ReadTextFile(kDeleteListFile, &deleteList)) {
    return Proved(kDeleteListFile, "not fetched, so not proved against the signed release");
  }
  if (!Proved(kDeleteListFile, m_Release->CheckDeleteList(deleteList))) {
    ClearAndRemove(kDeleteListFile);
    return false;
  }
  // Keeps the very text that was checked, so using it does not depend on the file staying
  // unchanged.
  m_ProvedDeleteList = std::move(deleteList);
  return true;
}

std::u16string VersionAndLists::ListPackagePath(std::u16string_view listName) const {
  // With an empty prefix, "a.txt" gives "new_gamedata\data\_a.txt". The underscore marks the
  // package; the unpacked list lies beside it without one.
  return m_WorkPrefix + u"new_gamedata\\data\\_" + std::u16string(listName);
}

bool VersionAndLists::FetchList(std::u16string_view listName, ListPrefetch& prefetched) {
  const std::u16string folder = m_WorkPrefix + u"new_gamedata\\data\\";
  core::FileMgr files;
  files.DirCreate(folder.c_str());
  const std::u16string package = ListPackagePath(listName);
  const std::u16string unpacked = folder + std::u16string(listName);
  if (!m_Client.Download(listName, u"_" + std::u16string(listName), package, 0, BadData::kFinal,
                         prefetched.Take(package)))
    return false;
  if (StopRequested()) {
    m_StopCheck();
    return false;
  }
  std::string served;
  // The lambda refers to `served` and runs after ReadProved() has filled it, so it checks the
  // bytes just read.
  if (Guarded() && !ReadProved(package, &served, [&] {
        return Proved(u"_" + std::u16string(listName),
                      m_Release->CheckListPackage(listName, served));
      })) {
    return false;
  }
  // Proved: its bytes go before the unpacked text is read beside them.
  std::string().swap(served);
  // This limit also holds without a signed release, and is tested before unpacking so that a
  // package beyond it is not expanded.
  if (!Proved(listName, ListPackageBeyondLimit(Narrow(package)))) return false;
  uint32_t packageCrc = 0;
  if (!UnpackToDisk(m_Pack, unpacked, 0, &packageCrc)) {
    report::WriteSessionReport(u"__Error___2!! File : %s", unpacked);
    // The package is deleted only further down, so its first byte can still tell a served page
    // from a damaged package.
    return RefuseServed(u"_" + std::u16string(listName),
                        StartsAsPage(package) ? "an HTML page instead of the list's package"
                                              : "the list's package does not unpack");
  }
  const int removed = ClearAndRemove(package);
  // A package that is already gone (ENOENT) is fine; another error is logged and the list is still
  // used.
  if (removed != 0 && removed != ENOENT) report::WriteSessionReport(u"__Error___3!!");
  // Read once: proved (under a signed release), copied beside the game and parsed.
  std::string text;
  if (Guarded()) {
    if (!ReadProved(unpacked, &text,
                    [&] { return Proved(listName, m_Release->CheckListText(listName, text)); })) {
      return false;
    }
  } else if (!ReadTextFile(unpacked, &text)) {
    return false;
  }
  // Checked before parsing, so a text with too many lines adds nothing to g_NewFileList.
  if (!Proved(listName, ListLinesBeyondLimit(text))) return false;
  PostPhase(u"IDS_RELOAD_FILELIST", kStatusAlert);
  if (!ParseFileListText(g_NewFileList, text, &m_Refused,
                         m_Release != nullptr ? m_Release->OwnFiles() : OwnFileRule::kRefused)) {
    return RefuseServed(listName, "not a file list (an HTML page or other text)");
  }
  // Copied only once it reads as a list: the working folder never keeps a page as one.
  WriteOver(text, listName);
  if (!StopRequested()) {
    // The range ends at the count less one, so 120 entries give 119. It is posted after each list,
    // and the later post replaces the earlier.
    m_Host.Post(PatchNotification::Range(kOverallBar, g_NewFileList.Count() - 1));
  }
  return true;
}

bool VersionAndLists::ReadProved(std::u16string_view path, std::string* text,
                                 const std::function<bool()>& prove) {
  // `prove` runs only after a successful read, since it works on the text that read filled in.
  if (ReadTextFile(path, text) && prove()) return true;
  // A cause already stored by `prove` is more exact and is kept; the general one is for a failed
  // read. This relies on LoadFileLists() having reset m_ReleaseRefusal.
  if (m_ReleaseRefusal.kind == CauseKind::kNone) Proved(path, "cannot be read back");
  return false;
}

std::optional<Cause> VersionAndLists::Refusal() const {
  if (m_Refused.empty()) return std::nullopt;
  // Only the first refused entry is reported, even when several were collected.
  return m_Refused.front();
}

}  // namespace patch

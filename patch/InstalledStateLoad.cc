/*
 * Parses two saved lists into one global list on a background thread, and joins that thread before
 * the result is handed out or the object goes away.
 */
#include "patch/InstalledStateLoad.h"

#include <system_error>

#include "patch/FileListMap.h"
#include "patch/FileLists.h"

namespace patch {

InstalledStateLoad::InstalledStateLoad(PatchHost& host, app::CStringTable& strings) {
  for (int list = 0; list < 2; ++list) {
    host.Post(PatchNotification::Phase(strings.GetText(u"IDS_RELOAD_FILELIST"), kStatusAlert));
  }
  try {
    m_Reader = std::thread([this] { Read(); });
  } catch (const std::system_error&) {
    // m_Reader stays unjoinable here, so Found and the destructor skip the join.
    Read();
  }
}

InstalledStateLoad::~InstalledStateLoad() {
  if (m_Reader.joinable()) m_Reader.join();
}

bool InstalledStateLoad::Found() {
  if (m_Reader.joinable()) m_Reader.join();
  return m_Found;
}

void InstalledStateLoad::Read() {
  // Only the main list decides m_Found; the second result is dropped.
  m_Found = ParseFileList(g_OldFileList, kMainOldList);
  ParseFileList(g_OldFileList, kTranslateOldList);
}

}  // namespace patch

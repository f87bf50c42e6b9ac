// InstalledStateLoad: reads the installed state, the two "_old" lists of the working folder,
// into g_OldFileList on a thread of its own, so that the session asks the server for
// version.txt meanwhile instead of after the read (a far player's first round trip then costs
// no local time on top).
//
// The constructor posts the "IDS_RELOAD_FILELIST" status twice (once per list, as the session
// always did) on the caller's thread and starts the read: the main list, then the translate
// list over it (ParseFileList, FileLists.h). When no thread can be started it reads at once on
// the caller's thread. Found() waits for the read and tells whether the main list was there.
//
// Ownership and thread-safety: g_OldFileList belongs to the reading thread from the constructor
// until Found() (or the destructor, which waits too) returns; the caller touches it only after.
// Construct, call Found() and destroy on one thread.
#pragma once

#include <thread>

#include "app/CStringTable.h"
#include "patch/PatchHost.h"

namespace patch {

class InstalledStateLoad {
 public:
  InstalledStateLoad(PatchHost& host, app::CStringTable& strings);
  ~InstalledStateLoad();
  InstalledStateLoad(const InstalledStateLoad&) = delete;
  InstalledStateLoad& operator=(const InstalledStateLoad&) = delete;

  bool Found();

 private:
  void Read();

  bool m_Found = false;  // written by the reader before it ends
  std::thread m_Reader;
};

}  // namespace patch

// InstallStructureCheck: the cheap checks at a session's start, under the install folder's lock
// and before the compare, of what a power cut, a failing disk or another program can leave:
//
// - the pack's structure (pack::PackCtrl::StructureRepair): an entry whose record is half-written
//   or whose stream ends past its split is removed, so its file is fetched again; a split list
//   that disagrees with the index is rebuilt; data tails are cut back;
// - the installed state's claims on loose files: a claim whose size is not the file's is wrong
//   about that file, so its CRC is forgotten and the compare reads the file's bytes (and fetches
//   it when they differ).
//
// Only sizes and the index are read, never a data byte. Each finding is one line of the error
// report, written once by Report(), which returns one line summing them up for the status line
// (empty when nothing was found). The pack and the lists are the caller's; the check holds only
// its findings. One thread: the session's worker.
#pragma once

#include <string>
#include <vector>

#include "pack/PackCtrl.h"
#include "patch/CheckPolicy.h"
#include "patch/FileListMap.h"

namespace patch {

class InstallStructureCheck {
 public:
  // Reloads the pack's index and mends its structure; before anything else reads the pack.
  void RepairPack(pack::PackCtrl& pack);
  // `installed` is the installed state just read; the pack's live entries are the packed files,
  // whose claims the pack's own checks cover, and `storage` in `packMode` tells the files the
  // compare never checks (whose claims are left alone).
  void CheckClaims(FileListMap& installed, pack::PackCtrl& pack, const StorageRules& storage,
                   bool packMode);
  // Writes the findings to the error report (one line each) and returns the summary.
  std::u16string Report() const;

 private:
  std::vector<std::string> m_Findings;  // one report line each
  int m_RemovedEntries = 0;
  bool m_SplitListRebuilt = false;
  bool m_IndexTornTail = false;
  int m_TailsCut = 0;
  int m_ClaimsForgotten = 0;
};

}  // namespace patch

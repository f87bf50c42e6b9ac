/*
 * Gathers damage found in the pack and in the installed list, then reports it. RepairPack and
 * CheckClaims append lines to m_Findings and update counters and flags; Report writes the lines
 * out and builds its summary from the counters, so it belongs after both. CheckClaims asks the
 * pack which files it holds, so it goes after RepairPack, which can remove entries. Nothing here
 * resets the findings, so one object serves one round of checks.
 */
#include "patch/InstallStructureCheck.h"

#include "core/TextCodec.h"
#include "platform/FileSystem.h"
#include "report/ErrorReport.h"

namespace patch {
namespace {

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void InstallStructureCheck::RepairPack(pack::PackCtrl& pack) {
  const pack::PackCtrl::StructureRepairResult repair = pack.StructureRepair();
  for (const pack::StructureFault& fault : repair.faults) {
    std::string line = "Pack structure: " + pack::DescribeStructureFault(fault);
    switch (fault.kind) {
      case pack::StructureFault::Kind::kRecordTorn:
      case pack::StructureFault::Kind::kRecordOutsideSplit:
        line += "; the entry is removed and fetched again";
        // Both torn and out-of-split records end in a removed entry, so they share one counter and
        // one phrase in the summary.
        ++m_RemovedEntries;
        break;
      case pack::StructureFault::Kind::kSplitListDamaged:
        line += "; rebuilt from the index";
        m_SplitListRebuilt = true;
        break;
      case pack::StructureFault::Kind::kIndexTornTail:
        // The line keeps only the fault's own description, as there is no further step to
        // announce; the flag feeds the summary.
        m_IndexTornTail = true;
        break;
    }
    m_Findings.push_back(std::move(line));
  }
  if (repair.tails.empty()) return;
  // The tails keep the one line they always had.
  std::string line = "Pack data cut back to the index:";
  for (const pack::PackCtrl::DataTail& tail : repair.tails) {
    line += " split " + std::to_string(tail.splitNo) + " " + std::to_string(tail.actual) + " -> " +
            std::to_string(tail.recorded) + " bytes;";
  }
  // The tails share a single finding, so their number is kept apart for the summary: three tails
  // are one line but "3 data tails cut".
  m_TailsCut = static_cast<int>(repair.tails.size());
  m_Findings.push_back(std::move(line));
}

void InstallStructureCheck::CheckClaims(FileListMap& installed, pack::PackCtrl& pack,
                                        const StorageRules& storage, bool packMode) {
  for (FILELIST* claim : installed.Entries()) {
    // Zero stands for "no claim", the same value this loop stores below, so an entry already
    // forgotten is passed over on a second run.
    if (claim->crc == 0) continue;  // nothing claimed about its bytes
    const pack::PkgFileInfo* packed = pack.FileFind(claim->name.Text());
    // The lookup can return an entry marked deleted; such a file is not in the pack, and its claim
    // is checked against the loose file.
    if (packed != nullptr && !packed->IsDeleted()) continue;
    // Only the copy is normalized for the disk lookup; the claim's name stays as the list spells
    // it.
    core::Tinystr key(claim->name);
    key.PathNormalize();
    const platform::PathInfo info = platform::GetPathInfo(core::ToNarrow(key.View()));
    // A missing file is the compare's to find.
    if (info.kind != platform::PathKind::kFile ||
        info.size == static_cast<uint64_t>(static_cast<uint32_t>(claim->size))) {
      continue;
    }
    // Placed only now, for the few that differ: a place allocates.
    const EntryPlace place = storage.PlaceOf(*claim, packMode);
    if (!place.checked || place.inPack) continue;
    m_Findings.push_back("Installed state claims " + std::to_string(claim->size) + " bytes for " +
                         core::ToNarrow(claim->name.View()) + ", the file holds " +
                         std::to_string(info.size) + "; its bytes are compared");
    // Clearing the CRC is what makes the compare read the file; the entry itself and its size stay
    // in the list.
    claim->crc = 0;
    ++m_ClaimsForgotten;
  }
}

std::u16string InstallStructureCheck::Report() const {
  for (const std::string& line : m_Findings) {
    report::WriteSessionReport(u"%s", core::ToWide(line));
  }
  if (m_Findings.empty()) return u"";
  std::string summary = "Damaged install mended:";
  if (m_RemovedEntries > 0) {
    summary += " " + Plural(m_RemovedEntries, "pack entry", "pack entries") + " fetched again;";
  }
  if (m_SplitListRebuilt) summary += " the split list rebuilt;";
  if (m_IndexTornTail) summary += " a torn index record ignored;";
  if (m_TailsCut > 0) summary += " " + Plural(m_TailsCut, "data tail", "data tails") + " cut;";
  if (m_ClaimsForgotten > 0) {
    summary += " " + Plural(m_ClaimsForgotten, "installed-state claim", "installed-state claims") +
               " of another size compared again;";
  }
  // Each part ends in a semicolon, and the last one becomes the blank before the closing words: "2
  // data tails cut;" turns into "2 data tails cut (details in the error report)".
  summary.back() = ' ';
  summary += "(details in the error report)";
  return core::ToWide(summary);
}

}  // namespace patch

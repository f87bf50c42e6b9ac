// StructureFault: one thing wrong with a pack's structure that its sizes and index alone show (no
// data byte read): what a power cut, a failing disk or another program can leave behind.
// PackCtrl::StructureFaults finds them; DescribeStructureFault says one in a line for the error
// report and the pack tool. Plain data; no thread-safety of its own.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

struct StructureFault {
  enum class Kind {
    kIndexTornTail,       // the index ends inside its header or a record; those bytes are ignored
    kRecordTorn,          // a live record no write leaves whole: no name, no stream, no split
                          // number, or sizes no stream can have
    kRecordOutsideSplit,  // a live record's stream ends past its split file (or there is none)
    kSplitListDamaged,    // the split list disagrees with the index or with itself
  };
  Kind kind = Kind::kRecordTorn;
  int32_t entry = -1;   // the record kinds: the entry's place in PackCtrl::Entries()
  std::string key;      // the record kinds: the entry's key (empty for a record without a name)
  int32_t splitNo = 0;  // kRecordOutsideSplit: the split the record names
  // kRecordOutsideSplit: the stream's end and the split file's size (-1: no file);
  // kIndexTornTail: the index file's length (needed unused).
  int64_t needed = 0;
  int64_t actual = 0;
  std::string detail;  // kSplitListDamaged: the first disagreement found
};

// One line naming the fault ("split list: record 1 has splitNo 0; rebuilt from the index", ...).
std::string DescribeStructureFault(const StructureFault& fault);

}  // namespace pack

// What a patch session checks, chosen by whoever starts it (the command line's "-f", "-q" and
// "-checkdetail", or the window's FILE CHECK).
#pragma once

namespace patch {

struct SessionChecks {
  bool full = false;   // every file's bytes are read and compared ("-f", FILE CHECK)
  bool quick = false;  // loose files by size only ("-q")
  bool pack = false;   // the pack's entries are read back against their records first
};

}  // namespace patch

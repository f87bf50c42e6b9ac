// CStringTable: the accessor of the launcher's localized texts.
//
// Every window, dialog and the patch engine owns one. Texts are looked up by their "IDS_" key
// in the process-wide table, which the first accessor constructed in the process loads from
// the embedded resource (type "BIN", id 1098; when it is missing the table stays empty). A key
// that is missing, or whose text is empty or starts with "0", shows the alert box
// "<key> not found!!! , check stringtable.ini" (caption "Alert Message ...", OK button) through
// platform::ShowMessageBox every time it is looked up, and yields the empty text.
//
// GetText never returns null. It returns the accessor's own text area, so the pointer stays
// the same across lookups: after the next GetText it shows the next text. Texts are at most
// 511 units (the table's field limit); longer ones are cut.
//
// Thread-safety: the one-time load and the lookups are safe from any thread; one accessor
// belongs to one thread at a time.
#pragma once

#include "core/TinyMap.h"
#include "core/Tinystr.h"

namespace app {

class CStringTable {
 public:
  static constexpr const char* kResourceType = "BIN";
  static constexpr unsigned kResourceId = 1098;

  // An accessor over the process-wide table; the first one loads it.
  CStringTable();
  // An accessor over `table`, which the caller owns and keeps alive (tests and tools).
  explicit CStringTable(core::TinyMap<core::Tinystr>& table);

  // The text of `key`, a NUL-terminated UTF-16 string; see above.
  const char16_t* GetText(const char16_t* key);

 private:
  core::TinyMap<core::Tinystr>* m_pTable;
  char16_t m_szText[core::Tinystr::kFieldArea];
};

}  // namespace app

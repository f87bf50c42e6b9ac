// The values of "IDC.ini" that the main window uses: "Save" (a check box, read modulo 2 with
// the sign kept) and "Select" (the selection index the game start uses). Both are 0 when the
// file is missing. The dialog this object once belonged to is not part of the launcher; only
// its values are.
//
// Lines (at most 259 bytes) are cut at "//"; lines holding both "[" and "]" are skipped; the
// rest is cut into tokens at blanks, ",", "=", tabs, line feeds and "_". A line whose first
// token is "Save" or "Select" takes the next token as a decimal number; a missing next token
// leaves the value alone. Used on the user-interface thread only.
#pragma once

#include <string_view>

namespace app {

class CSelectIDCDlg {
 public:
  // Reads "IDC.ini" from the working folder.
  void ReadIdc();
  // Applies the lines of `text`.
  void ParseIdc(std::string_view text);

  int m_nSave = 0;
  int m_nSelect = 0;
};

}  // namespace app

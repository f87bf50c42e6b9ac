/*
 * Scans settings text piece by piece and stores the numbers that follow two known keys. Values are
 * written straight into the members, so a later line overrides an earlier one and a key that is
 * absent keeps its previous value.
 */
#include "app/CSelectIDCDlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/LeadingInteger.h"
#include "platform/File.h"

namespace app {
namespace {

constexpr size_t kLinePiece = 259;
constexpr size_t kMaxFileBytes = 1 << 20;

std::vector<std::string_view> Tokens(std::string_view line) {
  // "Save_1" and "Save = 1" both give the tokens "Save" and "1". A carriage return is no separator
  // and stays at the end of its token.
  constexpr std::string_view kSeparators = " ,=\t\n_";
  std::vector<std::string_view> tokens;
  size_t pos = line.find_first_not_of(kSeparators);
  while (pos != std::string_view::npos) {
    const size_t end = std::min(line.find_first_of(kSeparators, pos), line.size());
    tokens.push_back(line.substr(pos, end - pos));
    pos = line.find_first_not_of(kSeparators, end);
  }
  return tokens;
}

}  // namespace

void CSelectIDCDlg::ReadIdc() {
  std::string text;
  if (platform::ReadFileBytes("IDC.ini", &text, kMaxFileBytes)) ParseIdc(text);
}

void CSelectIDCDlg::ParseIdc(std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    // The line feed counts towards the limit: a line of 300 bytes becomes pieces of 259 and 41,
    // each parsed on its own.
    end = std::min(end == std::string_view::npos ? text.size() : end + 1, kLinePiece);
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    // Cutting comes before the bracket test, so brackets inside a comment do not skip the line.
    line = line.substr(0, line.find("//"));
    if (line.find('[') != std::string_view::npos && line.find(']') != std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.size() < 2) continue;
    if (tokens[0] == "Save") m_nSave = LeadingInteger(tokens[1]) % 2;
    if (tokens[0] == "Select") m_nSelect = LeadingInteger(tokens[1]);
  }
}

}  // namespace app

#include "app/CSelectIDCDlg.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/File.h"

namespace app {
namespace {

constexpr size_t kLinePiece = 259;
constexpr size_t kMaxFileBytes = 1 << 20;

// atoi's reading of a token, saturating instead of overflowing.
int ReadInteger(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = std::min(value * 10 + (s[i] - '0'), static_cast<long long>(INT_MAX));
  }
  return static_cast<int>(negative ? -value : value);
}

std::vector<std::string_view> Tokens(std::string_view line) {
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
    end = std::min(end == std::string_view::npos ? text.size() : end + 1, kLinePiece);
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    line = line.substr(0, line.find("//"));
    if (line.find('[') != std::string_view::npos && line.find(']') != std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.size() < 2) continue;
    if (tokens[0] == "Save") m_nSave = ReadInteger(tokens[1]) % 2;
    if (tokens[0] == "Select") m_nSelect = ReadInteger(tokens[1]);
  }
}

}  // namespace app

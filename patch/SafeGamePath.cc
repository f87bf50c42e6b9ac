#include "patch/SafeGamePath.h"

#include <string>

namespace patch {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

// One pass over the path as Windows reads it (tabs and line ends dropped), without a copy: the
// list parser asks this of every line.
bool IsSafeGamePath(std::u16string_view path) {
  size_t length = 0;
  // The first two characters without quotes: quotes group list fields and are kept in the
  // name, and a drive behind them is still a drive.
  char16_t head[2] = {};
  size_t headLength = 0;
  // The component being read: its dots, and whether it holds more than dots and blanks.
  size_t dots = 0;
  bool named = false;
  int depth = 0;
  // Components of dots and blanks only name no level of their own; with two dots or more
  // Windows resolves them as a step up.
  const auto componentEnds = [&] {
    if (named) {
      ++depth;
    } else if (dots >= 2 && --depth < 0) {
      return false;
    }
    dots = 0;
    named = false;
    return true;
  };
  for (const char16_t c : path) {
    if (c == u'\t' || c == u'\r' || c == u'\n') continue;
    if (c < 0x20 || c == 0x7f) return false;
    if (++length > kMaxGamePathLength) return false;
    if (c != u'"' && headLength < 2) head[headLength++] = c;
    if (IsSeparator(c)) {
      if (length == 1 || !componentEnds()) return false;
    } else if (c == u'.') {
      ++dots;
    } else if (c != u' ') {
      named = true;
    }
  }
  if (length == 0 || headLength == 0 || IsSeparator(head[0])) return false;
  if (headLength == 2 && IsLetter(head[0]) && head[1] == u':') return false;
  return componentEnds();
}

}  // namespace patch

namespace patch {

std::string EscapedForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && i < kMaxLoggedNameBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kMaxLoggedNameBytes) out += "...";
  return out;
}

std::string EscapedForLog(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c < 0x80) {
      narrow += static_cast<char>(c);
    } else {
      narrow += '?';
    }
  }
  return EscapedForLog(std::string_view(narrow));
}

}  // namespace patch

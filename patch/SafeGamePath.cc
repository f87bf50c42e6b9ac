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

// A component Windows resolves as a step up: dots and blanks only, at least two dots.
bool IsStepUp(std::u16string_view component) {
  size_t dots = 0;
  for (char16_t c : component) {
    if (c == u'.') {
      ++dots;
    } else if (c != u' ') {
      return false;
    }
  }
  return dots >= 2;
}

// A component that names no level of its own.
bool IsStay(std::u16string_view component) {
  return component.find_first_not_of(u". ") == std::u16string_view::npos;
}

}  // namespace

bool IsSafeGamePath(std::u16string_view path) {
  std::u16string cleaned;
  cleaned.reserve(path.size());
  for (char16_t c : path) {
    if (c != u'\t' && c != u'\r' && c != u'\n') cleaned += c;
  }
  if (cleaned.empty() || cleaned.size() > kMaxGamePathLength || IsSeparator(cleaned.front())) {
    return false;
  }
  for (char16_t c : cleaned) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  // Quotes group list fields and are kept in the name; a drive behind them is still a drive.
  std::u16string unquoted;
  for (char16_t c : cleaned) {
    if (c != u'"') unquoted += c;
  }
  if (unquoted.empty() || IsSeparator(unquoted.front())) return false;
  if (unquoted.size() >= 2 && IsLetter(unquoted[0]) && unquoted[1] == u':') return false;
  int depth = 0;
  size_t from = 0;
  while (from <= cleaned.size()) {
    size_t end = from;
    while (end < cleaned.size() && !IsSeparator(cleaned[end])) ++end;
    const std::u16string_view component(cleaned.data() + from, end - from);
    if (IsStepUp(component)) {
      if (--depth < 0) return false;
    } else if (!IsStay(component)) {
      ++depth;
    }
    from = end + 1;
  }
  return true;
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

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
  if (cleaned.empty() || IsSeparator(cleaned.front())) return false;
  if (cleaned.size() >= 2 && IsLetter(cleaned[0]) && cleaned[1] == u':') return false;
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

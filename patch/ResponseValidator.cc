/*
 * Keeps the latest usable tag and date from header lines fed in one at a time. A status line
 * empties both fields, and a line that is neither a usable tag nor a usable date changes nothing,
 * so after a redirect only the last response's values remain.
 */
#include "patch/ResponseValidator.h"

#include <algorithm>

namespace patch {
namespace {

bool NameIs(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() &&
         std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

}  // namespace

bool ResponseValidator::Sendable(std::string_view value) {
  return !value.empty() && value.size() <= kMaxLength &&
         std::none_of(value.begin(), value.end(), [](char c) {
           // Where char is signed, bytes from 0x80 up are negative and would count as control
           // characters without the cast.
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7f;
         });
}

void ResponseValidator::TakeLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    m_entityTag.clear();
    m_lastModified.clear();
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // Must run before Sendable, which would refuse the line end's CR and LF as control characters.
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                            value.back() == '\t')) {
    value.remove_suffix(1);
  }
  if (!Sendable(value)) return;
  if (NameIs(name, "etag")) {
    if (!value.starts_with("W/")) m_entityTag = value;
  } else if (NameIs(name, "last-modified")) {
    m_lastModified = value;
  }
}

}  // namespace patch

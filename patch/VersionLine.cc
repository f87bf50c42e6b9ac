/*
 * Refuses a line in a fixed order, page check, length, characters, then steps, so the first rule
 * broken supplies the reason returned.
 */
#include "patch/VersionLine.h"

#include <cstdio>

namespace patch {
namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '~' || c == '/';
}

std::string CharacterText(char c) {
  // Where char is signed, byte 0xe9 would otherwise widen to a negative int and print as
  // 0xffffffe9.
  const unsigned char byte = static_cast<unsigned char>(c);
  char text[16];
  if (byte >= 0x21 && byte < 0x7f) {
    std::snprintf(text, sizeof text, "'%c'", c);
  } else {
    std::snprintf(text, sizeof text, "0x%02x", byte);
  }
  return text;
}

}  // namespace

std::string VersionLineProblem(std::string_view line) {
  // Blanks are skipped for the page test only; " abc" is still refused below for its ' '. Testing
  // before the length cap lets a long page be reported as HTML.
  size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  if (start < line.size() && line[start] == '<') return "an HTML page instead of the version line";
  if (line.empty()) return "no version line: it is empty";
  if (line.size() > kMaxVersionLine) {
    return "no version line: it is longer than " + std::to_string(kMaxVersionLine) + " bytes";
  }
  for (const char c : line) {
    if (!Allowed(c)) return "no version line: it holds the character " + CharacterText(c);
  }
  bool named = false;
  size_t from = 0;
  while (from <= line.size()) {
    size_t end = line.find('/', from);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view step = line.substr(from, end - from);
    // Whole steps are compared, so "a..b" passes while "a/../b" does not.
    if (step == "." || step == "..")
      return "no version line: it holds a \"" + std::string(step) + "\" step";
    // Empty steps are tolerated: "/a" gives "" then "a", but "/" gives only empty ones and is
    // refused.
    named = named || !step.empty();
    from = end + 1;
  }
  if (!named) return "no version line: it names no folder";
  return {};
}

}  // namespace patch

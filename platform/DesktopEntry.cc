/*
 * Builds the texts by plain string work in two layers: an argument is first quoted for the Exec
 * syntax, then the whole value is escaped for the file syntax. The entry text takes an Exec value
 * that has been through both and escapes only the name and the folder itself. The defaults list is
 * edited line by line in one pass, with flags that remember whether the group was met and the new
 * line written.
 */
#include "platform/DesktopEntry.h"

#include <vector>

namespace platform {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kDefaultGroup = "[Default Applications]";

// The string escapes of a desktop entry value: backslash and control characters.
std::string EscapeString(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// One Exec argument before the string escapes: quoted when it holds a reserved character.
std::string QuoteArgument(std::string_view argument) {
  const bool quote = NeedsExecQuoting(argument);
  std::string out;
  if (quote) out.push_back('"');
  for (const char c : argument) {
    // Doubled with or without quotes, because a single '%' starts a field code: "50%" becomes
    // "50%%".
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    out.push_back(c);
  }
  if (quote) out.push_back('"');
  return out;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Compares the whole key, so a longer type that merely starts with the same text does not match,
// nor does a line without '='.
bool IsLineForType(std::string_view line, std::string_view mimeType) {
  line = Trimmed(line);
  const size_t equals = line.find('=');
  return equals != std::string_view::npos && Trimmed(line.substr(0, equals)) == mimeType;
}

}  // namespace

bool NeedsExecQuoting(std::string_view program) {
  return program.empty() || program.find_first_of(kReserved) != std::string_view::npos;
}

std::string DesktopExecValue(std::string_view program) {
  // The order matters: quoting turns the '$' of /a$b into '\$', and the string escapes then double
  // that backslash, giving "/a\\$b" in the file. The field code is added after quoting, so its '%'
  // stays single.
  return EscapeString(QuoteArgument(program) + " %u");
}

std::string DesktopEntryText(std::string_view name, std::string_view execValue,
                             std::string_view folder, std::string_view mimeType) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += EscapeString(name);
  text += "\nExec=";
  text += execValue;
  text += "\nPath=";
  text += EscapeString(folder);
  text += "\nMimeType=";
  text += mimeType;
  text += ";\nNoDisplay=true\nTerminal=false\n";
  return text;
}

std::string WithDefaultHandler(std::string_view mimeapps, std::string_view mimeType,
                               std::string_view desktopId) {
  std::vector<std::string_view> lines;
  while (!mimeapps.empty()) {
    const size_t end = mimeapps.find('\n');
    lines.push_back(mimeapps.substr(0, end));
    mimeapps = end == std::string_view::npos ? std::string_view() : mimeapps.substr(end + 1);
  }
  const std::string entry = std::string(mimeType) + "=" + std::string(desktopId);

  std::string out;
  bool inGroup = false;
  bool sawGroup = false;
  bool written = false;
  for (const std::string_view line : lines) {
    const std::string_view trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      if (inGroup && !written) {  // the group ended without a line for the type
        out += entry + "\n";
        written = true;
      }
      inGroup = trimmed == kDefaultGroup;
      sawGroup = sawGroup || inGroup;
    } else if (inGroup && IsLineForType(line, mimeType)) {
      // The first line for the type is replaced where it stands; later duplicates are dropped.
      if (!written) out += entry + "\n";
      written = true;
      continue;
    }
    out.append(line);
    out.push_back('\n');
  }
  // Leaving the group writes the line, so if the group was seen and nothing is written yet, the
  // text ended inside it and appending here still lands in the group.
  if (!written) {
    if (!sawGroup) {
      if (!out.empty()) out.push_back('\n');
      out += std::string(kDefaultGroup) + "\n";
    }
    out += entry + "\n";
  }
  return out;
}

}  // namespace platform

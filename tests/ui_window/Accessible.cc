/*
 * Runs the probe script on a process id and parses its output, one element a line with
 * tab-separated fields, into items kept in the order printed. The lookups work on that stored
 * copy, so a snapshot does not follow later changes in the window; take a new one to see them.
 */
#include "tests/ui_window/Accessible.h"

#include <sstream>

#include "tests/ui_window/Desktop.h"

namespace ui_window_test {

using testing_support::RunShellCommand;
using testing_support::ShellRun;

AccessibleSnapshot AccessibleSnapshot::Take(pid_t pid) {
  AccessibleSnapshot snapshot;
  const ShellRun run = RunShellCommand(std::string("/usr/bin/python3 ") + UI_WINDOW_PROBE + " " +
                                       std::to_string(pid));
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    AccessibleItem item;
    std::string x, y, width, height, enabled, value;
    // An empty name still counts as a field, but a line that runs short, or ends before its value,
    // is skipped whole.
    if (!std::getline(fields, item.role, '\t') || !std::getline(fields, item.name, '\t') ||
        !std::getline(fields, x, '\t') || !std::getline(fields, y, '\t') ||
        !std::getline(fields, width, '\t') || !std::getline(fields, height, '\t') ||
        !std::getline(fields, enabled, '\t') || !std::getline(fields, value)) {
      continue;
    }
    // These conversions throw on text that is not a number, so such a line ends Take instead of
    // being skipped.
    item.x = std::stoi(x);
    item.y = std::stoi(y);
    item.width = std::stoi(width);
    item.height = std::stoi(height);
    item.enabled = enabled == "1";
    item.value = std::stod(value);
    snapshot.items_.push_back(item);
  }
  return snapshot;
}

AccessibleItem AccessibleSnapshot::Find(const std::string& role, const std::string& name) const {
  for (const AccessibleItem& item : items_) {
    if (item.role == role && item.name == name) return item;
  }
  // The empty role of this default item is what Has tests for.
  return {};
}

std::string AccessibleSnapshot::Describe() const {
  std::ostringstream text;
  for (const AccessibleItem& item : items_) {
    text << item.role << " '" << item.name << "' at " << item.x << "," << item.y << " "
         << item.width << "x" << item.height << (item.enabled ? " enabled" : " disabled")
         << " value " << item.value << "\n";
  }
  return text.str();
}

}  // namespace ui_window_test

// What assistive software reads of a running launcher: its push buttons, progress bars, status
// line and dialogs, through AT-SPI (accessible_probe.py run by /usr/bin/python3 on the desktop's
// session bus). A snapshot is taken whole each time; an element that is missing has an empty
// name. Single-threaded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ui_window_test {

struct AccessibleItem {
  std::string role;  // "button", "progress", "status", "frame", "dialog"
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // screen coordinates
  bool enabled = false;
  double value = 0;  // progress bars: 0..1
};

class AccessibleSnapshot {
 public:
  // Reads the accessible tree of process `pid` (empty when it has none yet).
  static AccessibleSnapshot Take(pid_t pid);

  bool Empty() const { return items_.empty(); }
  // The first item with `role` and `name`; an empty item when there is none.
  AccessibleItem Find(const std::string& role, const std::string& name) const;
  bool Has(const std::string& role, const std::string& name) const {
    return !Find(role, name).role.empty();
  }
  const std::vector<AccessibleItem>& items() const { return items_; }
  std::string Describe() const;

 private:
  std::vector<AccessibleItem> items_;
};

}  // namespace ui_window_test

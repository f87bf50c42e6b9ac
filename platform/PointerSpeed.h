// The desktop's pointer speed: the "speed" key of the GSettings schema
// org.gnome.desktop.peripherals.mouse, a value from -1 (slowest) to 1 (fastest).
//
// Returns nothing when the schema is not installed (creating settings of a missing schema would
// abort the process) or the key is missing. Uses GIO only, no toolkit; the settings object
// lives for the call only. Thread-safe.
#pragma once

#include <optional>

namespace platform {

std::optional<double> DesktopPointerSpeed();

}  // namespace platform

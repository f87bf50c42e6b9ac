// Whether an output stream is a terminal, and how wide it is, for progress drawn in place.
//
// Plain functions over isatty and TIOCGWINSZ; asked afresh at each call, since a terminal may
// be resized at any time. No state, thread-safe.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

// True when `stream` (may be null: false) writes to a terminal.
bool IsTerminal(std::FILE* stream);

// The terminal's width in columns; 0 when `stream` is null, not a terminal, or the terminal
// does not tell.
size_t TerminalColumns(std::FILE* stream);

}  // namespace platform

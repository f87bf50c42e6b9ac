// Ctrl-C for the console launcher: the first SIGINT or SIGTERM asks the patch session to stop,
// as closing the window does; a second one ends the process at once (exit code 130).
//
// Install() from the main thread before the session starts; the handler only stores to
// lock-free atomics and calls _exit, both safe in a signal handler. Received() tells whether a
// stop was asked for this way.
#pragma once

namespace launcher {

bool InstallStopSignals();
bool StopSignalReceived();

}  // namespace launcher

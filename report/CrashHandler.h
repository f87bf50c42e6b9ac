// The launcher's crash handler: any fault that nothing else handles leaves "Launcher.dmp" in
// the working folder and ends the process (see platform/CrashDump.h for the signals, the
// dump and the exit status; the README describes the dump format).
//
// InstallCrashHandler(), called first thing at start-up, deletes every "*.dmp" file (any
// letter case) in the folder of the launcher's own executable, never in the working folder
// when that is another one; then it installs the handler. RestoreCrashHandler(), called when
// the launcher exits, puts back the handlers that were there before.
//
// Keeping other code from replacing the handler: the launcher executable links
// platform_signal_guard, which takes the place of sigaction() and signal() for the whole
// process and, while the handler is installed, turns any change to its five signals into a
// no-op that reports success (platform/SignalGuard.cc). That is the nearest Linux form of
// disabling the system routine that installs fault handlers. Re-installing the handler at
// chosen moments was rejected: a library that replaced it in between would own the crash.
// Executables without the guard (unit tests, tools) keep the C library's functions.
//
// Call both from the start-up thread. Install returns false when the handler could not be
// installed; deleting old dumps never fails visibly.
#pragma once

namespace report {

bool InstallCrashHandler();
void RestoreCrashHandler();

}  // namespace report

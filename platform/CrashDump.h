// The fatal-signal handler that leaves "Launcher.dmp" in the working folder and ends the
// process.
//
// InstallCrashDumpHandler() installs one handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT (SA_SIGINFO | SA_ONSTACK | SA_RESETHAND, the five signals blocked while it runs),
// keeps the handlers it replaced, and gives the calling thread an alternate signal stack
// (other threads: see CrashStack.h). The handler is async-signal-safe: it creates
// "Launcher.dmp" in the working folder of the moment, replacing an old one, writes the dump
// (format: CrashDumpWriter.h and the README's "Crash dump format"), and ends the process with
// _exit(128 + signal number). It prints nothing, leaves no core file and does not run the
// system's crash reporting; the exit status is the one a shell reports for that signal. If
// several threads fault at once, the first writes the dump and the others wait for the end.
//
// While the handler is installed, CrashDumpGuards() tells the signal guard (SignalGuard.cc,
// linked into the launcher executable only) to refuse other code's changes to the five
// signals. The handler's own installs and restores happen while the guard is open.
//
// Install and remove from one thread (the start-up thread); CrashDumpGuards() and the handler
// may run on any thread.
#pragma once

namespace platform {

inline constexpr char kCrashDumpName[] = "Launcher.dmp";

// False when a handler could not be installed; then none is. Installing twice does nothing.
bool InstallCrashDumpHandler();

// Puts back the handlers InstallCrashDumpHandler() replaced. Does nothing when not installed.
void RemoveCrashDumpHandler();

// True while the handler is installed and `signalNumber` is one of the five it handles.
bool CrashDumpGuards(int signalNumber);

}  // namespace platform

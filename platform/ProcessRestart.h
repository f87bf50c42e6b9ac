// Replacing the running process with another program, as the launcher does after it has
// replaced its own executable.
//
// ReplaceProcess() runs `path` in place of this process (execv): same process id, same
// terminal and standard streams, and whoever started the launcher waits for the new program
// and gets its exit status. argv[0] is `argv[0]`; no shell, no PATH lookup. Standard output
// and error are flushed first. It returns only when the exec failed, with the errno value.
// Descriptors without close-on-exec stay open in the new program.
//
// ProcessArguments() gives the arguments this process was started with, without argv[0]
// (from /proc/self/cmdline; empty when unreadable). EndProcess() flushes the standard streams
// and ends the process at once with `exitCode`, without running static destructors while
// other threads still run. Both run the hook set with SetBeforeProcessEnd first: what a static
// destructor would have written (the error report's repeat count) is written all the same.
// Thread-safe; set the hook during static initialisation or before other threads start.
#pragma once

#include <string>
#include <vector>

namespace platform {

int ReplaceProcess(const std::string& path, const std::vector<std::string>& argv);
std::vector<std::string> ProcessArguments();
[[noreturn]] void EndProcess(int exitCode);
// One hook at a time; null: none.
void SetBeforeProcessEnd(void (*hook)());

}  // namespace platform

// The record a stand-in program writes of how it was started (tests/game_start/GameRecorder.cc
// for the game, tests/startup_platform/ArgRecorder.cc for the launcher under a URL handler),
// for the test that started it to read. Used by those small programs only, not by tests.
#pragma once

#include <string>

namespace testing_support {

// Writes "cwd=<working folder>\n" and then `lines` to the file named by the environment
// variable `variable`. The file appears whole: written beside it ("<file>.part"), then renamed,
// so a test waiting for it never reads half a record. Returns the exit code for the program:
// 0 written, 2 no such variable, 3 no working folder, 4 not writable, 5 not renamed.
int WriteStartRecord(const char* variable, const std::string& lines);

}  // namespace testing_support

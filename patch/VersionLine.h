// The line of "version.txt": the data directory below the remote folder that holds the
// release, inserted into every address as it is ("/CompressionGameData/20240102030405").
//
// A version line is 1 to kMaxVersionLine bytes of letters, digits, ".", "_", "-", "~" and "/",
// with no "." or ".." step, and names at least one step: the characters an address takes as
// they are. Anything else (an HTML page a captive portal serves in its place, an empty file,
// text with blanks or control characters) is no version line and is never used as a folder
// name. VersionLineProblem says why a line is refused ("an HTML page instead of the version
// line", "no version line: it holds the character ' '", ...); empty for a version line.
//
// A pure function over outside bytes; the line arrives without its terminator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace patch {

inline constexpr size_t kMaxVersionLine = 255;

std::string VersionLineProblem(std::string_view line);

}  // namespace patch

// TextLineReader: the lines of an 8-bit text file written on Windows, as the launcher reads
// them.
//
// A line is used without its terminator: an LF ends it, and a CR directly before that LF goes
// with the terminator. A CR anywhere else is text. The last line needs no terminator; a text
// that ends with a terminator has no empty line after it. Each kind of file has a longest
// line (`maxPiece` bytes, the terminator not counted); a longer line is handed out in pieces of
// at most that length, each taken as a line of its own, as the launcher's fixed line buffers
// always did. A character is a byte here: the files are 8-bit text.
//
// The reader views the caller's text, which must outlive it; it copies nothing. Not
// thread-safe; pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace patch {

class TextLineReader {
 public:
  // Longest pieces of the launcher's text files.
  static constexpr size_t kListLine = 259;        // the file lists
  static constexpr size_t kDeleteListLine = 999;  // delfilelist.txt
  static constexpr size_t kForcedLine = 1023;     // LoadFail.log
  static constexpr size_t kVersionLine = 2047;    // version.txt

  // Largest text file the patch engine reads whole.
  static constexpr size_t kMaxTextFile = 64u << 20;

  TextLineReader(std::string_view text, size_t maxPiece);

  // The next line (or piece of a long line); false at the end of the text.
  bool Next(std::string_view* line);

 private:
  std::string_view m_rest;
  size_t m_maxPiece;
};

// Reads the text file at game path `path` (at most TextLineReader::kMaxTextFile bytes) into
// `text`. False when it cannot be opened or read, or is larger.
bool ReadTextFile(std::u16string_view path, std::string* text);

}  // namespace patch

/*
 * Cuts a text into lines by shortening the unread rest from the front at each call, and loads
 * whole files under a size cap.
 */
#include "patch/TextLineReader.h"

#include <algorithm>

#include "core/TextCodec.h"
#include "platform/File.h"

namespace patch {

// A maxPiece of 0 becomes 1: an empty piece would never shorten the rest, and Next would return
// true forever.
TextLineReader::TextLineReader(std::string_view text, size_t maxPiece)
    : m_rest(text), m_maxPiece(std::max<size_t>(maxPiece, 1)) {}

bool TextLineReader::Next(std::string_view* line) {
  if (m_rest.empty()) return false;
  const size_t lf = m_rest.find('\n');
  size_t length = lf == std::string_view::npos ? m_rest.size() : lf;
  size_t terminator = lf == std::string_view::npos ? 0 : 1;
  if (terminator != 0 && length > 0 && m_rest[length - 1] == '\r') {
    --length;
    ++terminator;
  }
  // With m_maxPiece 3, "abcde\r\n" gives "abc", then "de"; "abc\r\n" fits exactly and leaves no
  // empty piece behind.
  if (length > m_maxPiece) {
    // A piece: the rest of the line stays for the next call, terminator and all.
    *line = m_rest.substr(0, m_maxPiece);
    m_rest.remove_prefix(m_maxPiece);
    return true;
  }
  *line = m_rest.substr(0, length);
  m_rest.remove_prefix(length + terminator);
  return true;
}

bool ReadTextFile(std::u16string_view path, std::string* text) {
  return platform::ReadFileBytes(core::ToNarrow(path), text, TextLineReader::kMaxTextFile);
}

}  // namespace patch

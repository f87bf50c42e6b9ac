/*
 * Stores, edits and splits a UTF-16 text. Changes that need a new buffer go through SetText, which
 * copies before it frees the old one, so a string can be assigned from its own text; Lower and
 * PathNormalize mostly edit in place. Split fills a separate array of fields, which Assign and
 * Clear drop but the other edits leave alone. The length is 0 whenever there is no buffer, and the
 * loops rely on that.
 */
#include "core/Tinystr.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>
#include <utility>

#include "core/TextCodec.h"

namespace core {

// Copying from a string without a text clears this one, so HasText() turns false instead of
// reporting an empty text.
Tinystr& Tinystr::operator=(const Tinystr& other) {
  if (this != &other) {
    if (other.m_text) {
      Assign(other.View());
    } else {
      Clear();
    }
  }
  return *this;
}

// The source's length is zeroed along with its pointer; a stale length would send Lower() through
// a null buffer.
Tinystr::Tinystr(Tinystr&& other) noexcept
    : m_length(std::exchange(other.m_length, 0)),
      m_text(std::move(other.m_text)),
      m_parts(std::move(other.m_parts)),
      m_partCount(std::exchange(other.m_partCount, 0)) {}

Tinystr& Tinystr::operator=(Tinystr&& other) noexcept {
  if (this != &other) {
    m_length = std::exchange(other.m_length, 0);
    m_text = std::move(other.m_text);
    m_parts = std::move(other.m_parts);
    m_partCount = std::exchange(other.m_partCount, 0);
  }
  return *this;
}

void Tinystr::SetText(const char16_t* text, uint32_t length) {
  std::unique_ptr<char16_t[]> fresh(new (std::nothrow) char16_t[length + 1]);
  if (fresh) {
    std::copy(text, text + length, fresh.get());
    fresh[length] = 0;
  }
  m_length = fresh ? length : 0;
  m_text = std::move(fresh);
}

void Tinystr::Assign(const char16_t* text) {
  if (text == nullptr) return;
  Assign(std::u16string_view(text, WideLength(text)));
}

void Tinystr::Assign(std::u16string_view text) {
  // `text` may point into our own buffer: copy before freeing.
  SetText(text.data(), static_cast<uint32_t>(text.size()));
  // The fields go last, since `text` may lie in one of them.
  m_parts.reset();
  m_partCount = 0;
}

void Tinystr::Append(const char16_t* text) {
  const size_t extra = WideLength(text);
  if (extra == 0) return;
  std::u16string joined(View());
  joined.append(text, extra);
  SetText(joined.data(), static_cast<uint32_t>(joined.size()));
}

void Tinystr::Clear() {
  m_text.reset();
  m_length = 0;
  m_parts.reset();
  m_partCount = 0;
}

bool Tinystr::Contains(const char16_t* text) const {
  if (!m_text || text == nullptr) return false;
  return View().find(std::u16string_view(text, WideLength(text))) != std::u16string_view::npos;
}

bool Tinystr::Equals(const char16_t* text) const {
  return text != nullptr && View() == std::u16string_view(text, WideLength(text));
}

void Tinystr::Lower() {
  for (uint32_t i = 0; i < m_length; ++i) {
    if (m_text[i] >= u'A' && m_text[i] <= u'Z') m_text[i] = static_cast<char16_t>(m_text[i] + 32);
  }
}

void Tinystr::DropFirst() {
  if (m_length == 0) return;
  SetText(m_text.get() + 1, m_length - 1);
}

bool Tinystr::CutExtension() {
  // "a.txt" becomes "a", but ".txt" is too short and "a.html" has no dot there.
  if (m_length <= 4 || m_text[m_length - 4] != u'.') return false;
  SetText(m_text.get(), m_length - 4);
  return true;
}

void Tinystr::PathNormalize() {
  if (!m_text) {
    SetText(u"", 0);
    return;
  }
  // In place: every step only drops or replaces units, so the text written never overtakes
  // the text read. A list of 20,000 files normalises a key per file and lookup.
  char16_t* text = m_text.get();
  // The limit applies before cleaning, so dropped tabs and leading dots count towards the 2047.
  const uint32_t length = std::min(m_length, kMaxPathKey);
  // Steps 1 and 3: drop control characters, lower ASCII, one separator.
  uint32_t cleaned = 0;
  for (uint32_t i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c == u'\t' || c == u'\n' || c == u'\r') continue;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c == u'/') c = u'\\';
    text[cleaned++] = c;
  }
  // Step 2: the leading run of ".", "\" and "/" (already turned into "\").
  uint32_t read = 0;
  while (read < cleaned && (text[read] == u'.' || text[read] == u'\\')) ++read;
  // Step 4: resolve "." and ".." segments; empty segments and a trailing "\" stay. Kept
  // segments are joined by "\", so dropping the last one cuts back to the "\" before it.
  uint32_t written = 0;
  // Counts kept segments, empty ones included, because `written` may still be 0 after an empty
  // one.
  uint32_t segments = 0;
  while (read < cleaned) {
    uint32_t end = read;
    while (end < cleaned && text[end] != u'\\') ++end;
    const std::u16string_view segment(text + read, end - read);
    if (segment == u"..") {
      // With "a\b\..\c", "a\b" is written when ".." arrives; the cut leaves "a", and "c" makes it
      // "a\c". When nothing is kept, ".." is just dropped.
      if (segments > 0) {
        --segments;
        while (written > 0 && text[written - 1] != u'\\') --written;
        if (written > 0) --written;
      }
    } else if (segment != u".") {
      if (segments++ > 0) text[written++] = u'\\';
      for (uint32_t i = read; i < end; ++i) text[written++] = text[i];
    }
    if (end == cleaned) break;
    read = end + 1;
    // A "\" at the very end leaves an empty last segment.
    if (read == cleaned) {
      if (segments++ > 0) text[written++] = u'\\';
    }
  }
  text[written] = 0;
  m_length = written;
}

// The old fields are freed before the scan, so `text` must not point into them.
bool Tinystr::Split(const char16_t* text, char16_t separator, uint32_t count) {
  if (text == nullptr) return false;
  m_parts.reset(count ? new (std::nothrow) Tinystr[count] : nullptr);
  m_partCount = m_parts ? count : 0;
  if (m_partCount == 0) return false;

  char16_t field[kFieldArea];
  uint32_t used = 0;
  uint32_t counter = 0;
  bool quoted = false;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == u'"') {
      quoted = !quoted;
    } else if (*p == separator && !quoted) {
      m_parts[counter].Assign(std::u16string_view(field, used));
      used = 0;
      // "a,b,c" with count 2 stops here at the second comma, before the index would pass the
      // array.
      if (++counter == count) return false;
      continue;
    }
    // Units past 511 are dropped but the scan goes on, so later fields keep their places.
    if (used < kFieldArea - 1) field[used++] = *p;
  }
  // With "a,b" and count 3, only "a" is stored; the field still being collected is not.
  if (counter != count - 1) return false;
  m_parts[counter].Assign(std::u16string_view(field, used));
  return true;
}

const char16_t* Tinystr::Part(uint32_t index) const {
  if (!m_parts) return u"";
  assert(index < m_partCount);
  // Where assert is compiled out, a bad index gives the empty text.
  return index < m_partCount ? m_parts[index].Text() : u"";
}

}  // namespace core

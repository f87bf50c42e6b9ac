// Tinystr: the launcher's UTF-16 string.
//
// Holds a NUL-terminated text in a buffer of length + 1 code units (no spare capacity, but
// PathNormalize shortens in place; every change that makes it longer reallocates), or no text
// at all: a string that
// never held one reads as the empty text. It can split itself into fields (Split / Part) and
// normalise itself as a path key (PathNormalize). A Tinystr owns its buffer and its fields and
// is copied by copying the text (fields are not copied). When memory runs out the string is
// left without a text. Not thread-safe; each instance belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/NedAllocatedObject.h"
#include "core/WideFormat.h"

namespace core {

class Tinystr : public NedAllocatedObject {
 public:
  // Size of the area that Format prints into, NUL included.
  static constexpr uint32_t kFormatArea = 2048;
  // Size of the area one field of Split is collected in, NUL included.
  static constexpr uint32_t kFieldArea = 512;
  // Longest path key PathNormalize keeps.
  static constexpr uint32_t kMaxPathKey = 2047;

  Tinystr() = default;
  Tinystr(const char16_t* text) { Assign(text); }  // NOLINT: converts like a text
  explicit Tinystr(std::u16string_view text) { Assign(text); }
  Tinystr(const Tinystr& other) : NedAllocatedObject() {
    if (other.m_text) Assign(other.View());
  }
  Tinystr& operator=(const Tinystr& other);
  Tinystr(Tinystr&& other) noexcept;
  Tinystr& operator=(Tinystr&& other) noexcept;
  virtual ~Tinystr() = default;

  // Frees buffer and fields, then holds a copy of `text`. A null text changes nothing.
  void Assign(const char16_t* text);
  void Assign(std::u16string_view text);
  // Adds `text` at the end; a null or empty text changes nothing.
  void Append(const char16_t* text);
  // Prints with wide printf rules (see WideFormat.h) into a 2048-unit area, cutting longer
  // output to 2047 units, and assigns the result.
  template <typename... Args>
  void Format(const char16_t* pattern, const Args&... args) {
    char16_t area[kFormatArea];
    FormatTo(area, kFormatArea, pattern, args...);
    Assign(area);
  }
  // Frees buffer and fields: the string holds no text again.
  void Clear();

  const char16_t* Text() const { return m_text ? m_text.get() : u""; }
  uint32_t Length() const { return m_length; }
  bool HasText() const { return m_text != nullptr; }
  std::u16string_view View() const { return {Text(), m_length}; }

  bool Contains(const char16_t* text) const;
  bool Equals(const Tinystr& other) const { return View() == other.View(); }
  bool Equals(const char16_t* text) const;
  // "A" to "Z" become "a" to "z"; nothing else changes.
  void Lower();
  // Removes the first code unit, if any.
  void DropFirst();
  // When longer than 4 units and the fourth unit from the end is ".", ends the text there.
  bool CutExtension();
  // Normalises the text as a path key: tab, LF and CR dropped; a leading run of ".", "\" and
  // "/" dropped; ASCII letters lowered; "/" becomes "\"; "." segments dropped and ".."
  // segments dropped together with the segment before. At most 2047 units are kept.
  void PathNormalize();

  // Splits `text` into exactly `count` fields at `separator`; a double quote toggles a quoted
  // state in which separators are ordinary (quotes stay in the fields); a field keeps at most
  // 511 units. True only when the text has exactly `count` fields; the fields collected so
  // far are kept either way. A null text gives false and changes nothing.
  bool Split(const char16_t* text, char16_t separator, uint32_t count);
  // Text of field `index` of the last Split, or the empty text when there was none.
  const char16_t* Part(uint32_t index) const;
  uint32_t PartCount() const { return m_partCount; }

 private:
  // Replaces the text with `length` units from `text` (which may point into the old buffer).
  void SetText(const char16_t* text, uint32_t length);

  uint32_t m_length = 0;
  std::unique_ptr<char16_t[]> m_text;
  std::unique_ptr<Tinystr[]> m_parts;
  uint32_t m_partCount = 0;
};

}  // namespace core

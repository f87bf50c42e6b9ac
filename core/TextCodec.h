// Conversions between the launcher's UTF-16 texts and 8-bit text.
//
// The launcher's own texts are UTF-16. Files written by other programs (file lists, settings,
// pack record names, configuration) are 8-bit text in "the system code page". On Linux that
// code page is UTF-8, used for both directions everywhere. Bytes that are not valid UTF-8 are
// not lost: each becomes the lone surrogate U+DC80 + byte on the way in and the same byte on
// the way out, so any byte string survives a round trip. An unpaired surrogate that did not
// come from such a byte is written as "?".
//
// All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace core {

// 8-bit text (UTF-8, the system code page) to UTF-16.
std::u16string ToWide(std::string_view narrow);

// UTF-16 to 8-bit text (UTF-8, the system code page).
std::string ToNarrow(std::u16string_view wide);

// Length of a NUL-terminated UTF-16 text; 0 for null.
size_t WideLength(const char16_t* text);

}  // namespace core

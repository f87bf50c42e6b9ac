// UTF-8 text to code page 950 (Traditional Chinese, Big5) bytes, through the C library's
// iconv. Returns false, with `out` empty, when the converter is missing or a character has no
// code page 950 form. No state; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace settings {

bool Utf8ToCp950(std::string_view utf8, std::string* out);

}  // namespace settings

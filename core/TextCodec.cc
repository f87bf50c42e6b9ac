/*
 * Converts text between UTF-8 and UTF-16 one character at a time. ToWide lets DecodeUtf8 judge
 * each sequence and escapes a byte it refuses; ToNarrow undoes the escapes and sends ordinary
 * characters through AppendUtf8. The two loops share the escape range U+DC80 to U+DCFF, so a
 * change to one needs the same change in the other.
 */
#include "core/TextCodec.h"

namespace core {
namespace {

constexpr char32_t kEscapeBase = 0xDC80;  // U+DC80 + byte for a byte that is not UTF-8

// Decodes one UTF-8 sequence at `in[pos]`; returns its length, or 0 when it is not valid
// (overlong forms, surrogates and values above U+10FFFF are not valid).
size_t DecodeUtf8(std::string_view in, size_t pos, char32_t* out) {
  const auto b0 = static_cast<unsigned char>(in[pos]);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (in.size() - pos < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(in[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused. Refusing
  // encoded surrogates keeps U+DC80 to U+DCFF free for escaped bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string ToWide(std::string_view narrow) {
  std::u16string out;
  // Enough for the whole result, as no sequence gives more units than it has bytes.
  out.reserve(narrow.size());
  size_t pos = 0;
  while (pos < narrow.size()) {
    char32_t cp;
    const size_t len = DecodeUtf8(narrow, pos, &cp);
    if (len == 0) {
      // Byte 0xFF becomes U+DCFF. Only this one byte is skipped, so valid text right after it
      // still decodes.
      out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(narrow[pos]) - 0x80);
      ++pos;
      continue;
    }
    pos += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string ToNarrow(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    // Pairs are tested first because a low half can fall in the escape range: D83D DC80 is
    // U+1F480, not an escaped byte 0x80.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else if (u >= kEscapeBase && u <= 0xDCFF) {
      out += static_cast<char>(u - kEscapeBase + 0x80);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

size_t WideLength(const char16_t* text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace core

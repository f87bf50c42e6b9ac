// ResponseValidator: what ties the bytes of one HTTP response to a later range request for the
// rest of them (If-Range): the response's strong entity tag, else its Last-Modified date.
//
// TakeLine() takes the header lines of a transfer as libcurl hands them over, one at a time with
// their terminator; a status line ("HTTP/...") starts a new response (a redirect's target, a 100
// before the answer), which brings its own validator. A weak tag ("W/...") cannot tie a range to
// bytes and is not taken; neither is a value longer than kMaxLength or holding a control
// character (it would not be one header line when sent back). Value() is empty without one.
//
// A plain value; not thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace patch {

class ResponseValidator {
 public:
  static constexpr size_t kMaxLength = 512;

  void TakeLine(std::string_view line);
  // True when `value` may be sent back as a validator: not empty, at most kMaxLength bytes, no
  // control character.
  static bool Sendable(std::string_view value);
  // The strong entity tag, else the date; empty when the response had neither.
  const std::string& Value() const { return m_entityTag.empty() ? m_lastModified : m_entityTag; }
  // True when Value() is the entity tag (If-None-Match), false for the date (If-Modified-Since).
  bool IsEntityTag() const { return !m_entityTag.empty(); }

 private:
  std::string m_entityTag;
  std::string m_lastModified;
};

}  // namespace patch

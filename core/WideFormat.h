// printf-style formatting into UTF-16, with the meaning Windows' wide printf gives the
// directives the launcher uses: %s and %c take wide text, %d %i %u %x %X %o %c %f %e %g %p %%,
// flags "-+ 0#", widths and precisions (also "*"), and the length marks h, l, ll, I64, z.
//
// The arguments are typed (FormatArg), so a mismatch between a directive and its argument can
// never read the wrong thing: a number meets %s as its decimal text, a text meets %d as itself,
// and a missing argument prints nothing. Narrow texts (char*, std::string) are converted from
// the 8-bit code page. Integers keep their own width: %x of a negative int prints 8 digits.
// The output is always NUL-terminated and cut to fit. Pure functions, thread-safe.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kDouble, kWide, kNarrow, kPointer };

  FormatArg(int v) : kind_(Kind::kSigned), bytes_(4), i_(v) {}
  FormatArg(long v) : kind_(Kind::kSigned), bytes_(sizeof(long)), i_(v) {}
  FormatArg(long long v) : kind_(Kind::kSigned), bytes_(8), i_(v) {}
  FormatArg(short v) : kind_(Kind::kSigned), bytes_(2), i_(v) {}
  FormatArg(signed char v) : kind_(Kind::kSigned), bytes_(1), i_(v) {}
  FormatArg(char v) : kind_(Kind::kSigned), bytes_(1), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::kUnsigned), bytes_(4), u_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::kUnsigned), bytes_(sizeof(long)), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::kUnsigned), bytes_(8), u_(v) {}
  FormatArg(unsigned short v) : kind_(Kind::kUnsigned), bytes_(2), u_(v) {}
  FormatArg(unsigned char v) : kind_(Kind::kUnsigned), bytes_(1), u_(v) {}
  FormatArg(char16_t v) : kind_(Kind::kUnsigned), bytes_(2), u_(v) {}
  FormatArg(bool v) : kind_(Kind::kSigned), bytes_(4), i_(v) {}
  FormatArg(double v) : kind_(Kind::kDouble), d_(v) {}
  FormatArg(float v) : kind_(Kind::kDouble), d_(v) {}
  FormatArg(const char16_t* v) : kind_(Kind::kWide), wide_(v) {}
  FormatArg(const char* v) : kind_(Kind::kNarrow), narrow_(v) {}
  FormatArg(std::u16string_view v) : kind_(Kind::kWide), wide_(v.data()), length_(v.size()) {
    hasLength_ = true;
  }
  FormatArg(std::string_view v) : kind_(Kind::kNarrow), narrow_(v.data()), length_(v.size()) {
    hasLength_ = true;
  }
  FormatArg(const std::u16string& v) : FormatArg(std::u16string_view(v)) {}
  FormatArg(const std::string& v) : FormatArg(std::string_view(v)) {}
  FormatArg(const void* v) : kind_(Kind::kPointer), p_(v) {}
  // Anything that holds a wide text, such as Tinystr.
  template <typename T>
  requires requires(const T& t) {
    { t.Text() } -> std::convertible_to<const char16_t*>;
  }
  FormatArg(const T& v) : FormatArg(static_cast<const char16_t*>(v.Text())) {}

  Kind kind() const { return kind_; }
  int bytes() const { return bytes_; }
  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;  // the value's own bits, masked to its width
  double AsDouble() const;
  std::u16string AsText() const;  // a null text reads "(null)"
  const void* AsPointer() const { return p_; }

 private:
  Kind kind_;
  int bytes_ = 8;
  bool hasLength_ = false;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
    const char16_t* wide_;
    const char* narrow_;
    const void* p_;
  };
  size_t length_ = 0;
};

// Formats into `out`, which holds `capacity` units (NUL included). Returns the number of units
// written, without the NUL. A capacity of 0 writes nothing.
size_t FormatV(char16_t* out, size_t capacity, const char16_t* pattern,
               std::span<const FormatArg> args);

template <typename... Args>
size_t FormatTo(char16_t* out, size_t capacity, const char16_t* pattern, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatV(out, capacity, pattern, list);
}

// Formats into a string of at most `limit` units.
std::u16string FormatStringV(size_t limit, const char16_t* pattern,
                             std::span<const FormatArg> args);

template <typename... Args>
std::u16string FormatString(const char16_t* pattern, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatStringV(2047, pattern, list);
}

}  // namespace core

#include "core/WideFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "core/TextCodec.h"

namespace core {

int64_t FormatArg::AsSigned() const {
  switch (kind_) {
    case Kind::kSigned:
      return i_;
    case Kind::kUnsigned:
      return static_cast<int64_t>(u_);
    case Kind::kDouble:
      return static_cast<int64_t>(d_);
    case Kind::kPointer:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p_));
    default:
      return 0;
  }
}

uint64_t FormatArg::AsUnsigned() const {
  uint64_t bits = kind_ == Kind::kUnsigned ? u_ : static_cast<uint64_t>(AsSigned());
  // An int of -1 is held as 64 one bits; with bytes_ 4 the mask leaves 0xFFFFFFFF, so %x prints
  // ffffffff. Eight-byte values must skip this, because shifting by 64 is undefined.
  if ((kind_ == Kind::kSigned || kind_ == Kind::kUnsigned) && bytes_ < 8) {
    bits &= (uint64_t{1} << (bytes_ * 8)) - 1;
  }
  return bits;
}

double FormatArg::AsDouble() const {
  switch (kind_) {
    case Kind::kDouble:
      return d_;
    case Kind::kSigned:
      return static_cast<double>(i_);
    case Kind::kUnsigned:
      return static_cast<double>(u_);
    default:
      return 0.0;
  }
}

std::u16string FormatArg::AsText() const {
  switch (kind_) {
    case Kind::kWide:
      if (wide_ == nullptr) return u"(null)";
      return hasLength_ ? std::u16string(wide_, length_) : std::u16string(wide_);
    case Kind::kNarrow:
      if (narrow_ == nullptr) return u"(null)";
      return ToWide(hasLength_ ? std::string_view(narrow_, length_) : std::string_view(narrow_));
    case Kind::kSigned:
      return ToWide(std::to_string(i_));
    case Kind::kUnsigned:
      return ToWide(std::to_string(u_));
    case Kind::kDouble:
      return ToWide(std::to_string(d_));
    case Kind::kPointer:
      return u"";
  }
  return u"";
}

namespace {

// Output area with a hard limit; everything past it is dropped.
class Sink {
 public:
  Sink(char16_t* out, size_t limit) : out_(out), limit_(limit) {}
  void Put(char16_t c) {
    // used_ never passes limit_, so out_[used_] stays valid for the final NUL that FormatV writes
    // beyond the limit.
    if (used_ < limit_) out_[used_++] = c;
  }
  void Put(std::u16string_view s) {
    for (char16_t c : s) Put(c);
  }
  void PutAscii(const char* s) {
    while (*s) Put(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  }
  void Pad(int n, char16_t c) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  size_t used() const { return used_; }

 private:
  char16_t* out_;
  size_t limit_;
  size_t used_ = 0;
};

// One parsed directive. -1 means "not given", which keeps an absent precision apart from an
// explicit 0.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  char length = 0;  // 'h' or 0; other length marks need no action with typed arguments
  char conversion = 0;
};

bool IsFlag(char16_t c) {
  return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#';
}

// Builds the narrow printf directive, such as "%-08.3", from the parsed one.
std::string NarrowSpec(const Spec& spec) {
  std::string s = "%" + spec.flags;
  if (spec.width >= 0) s += std::to_string(spec.width);
  if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
  return s;
}

// The type of value must match the length mark in format, so callers widen to long long, unsigned
// long long or double first.
template <typename T>
void PutPrintf(Sink& sink, const std::string& format, T value) {
  char small[128];
  const int needed = std::snprintf(small, sizeof small, format.c_str(), value);
  // snprintf returns the length without the NUL, so 128 already means a cut text and needs the
  // second pass with 129 bytes.
  if (needed < static_cast<int>(sizeof small)) return sink.PutAscii(small);
  std::vector<char> large(static_cast<size_t>(needed) + 1);
  std::snprintf(large.data(), large.size(), format.c_str(), value);
  sink.PutAscii(large.data());
}

void PutText(Sink& sink, const Spec& spec, std::u16string text) {
  if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
    text.resize(static_cast<size_t>(spec.precision));
  }
  const int pad =
      spec.width > static_cast<int>(text.size()) ? spec.width - static_cast<int>(text.size()) : 0;
  const bool left = spec.flags.find('-') != std::string::npos;
  if (!left) sink.Pad(pad, u' ');
  sink.Put(text);
  if (left) sink.Pad(pad, u' ');
}

void PutArgument(Sink& sink, const Spec& spec, const FormatArg& arg) {
  const bool textual =
      arg.kind() == FormatArg::Kind::kWide || arg.kind() == FormatArg::Kind::kNarrow;
  switch (spec.conversion) {
    case 'd':
    case 'i': {
      if (textual) return PutText(sink, spec, arg.AsText());
      int64_t v = arg.AsSigned();
      if (spec.length == 'h') v = static_cast<int16_t>(v);
      return PutPrintf(sink, NarrowSpec(spec) + "lld", static_cast<long long>(v));
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      if (textual) return PutText(sink, spec, arg.AsText());
      uint64_t v = arg.AsUnsigned();
      if (spec.length == 'h') v = static_cast<uint16_t>(v);
      return PutPrintf(sink, NarrowSpec(spec) + "ll" + spec.conversion,
                       static_cast<unsigned long long>(v));
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (textual) return PutText(sink, spec, arg.AsText());
      return PutPrintf(sink, NarrowSpec(spec) + spec.conversion, arg.AsDouble());
    case 'c': {
      if (textual) return PutText(sink, spec, arg.AsText().substr(0, 1));
      Spec noPrecision = spec;
      noPrecision.precision = -1;
      return PutText(sink, noPrecision, std::u16string(1, static_cast<char16_t>(arg.AsUnsigned())));
    }
    case 's':
    case 'S':
      return PutText(sink, spec, arg.AsText());
    case 'p': {
      const auto v = reinterpret_cast<uintptr_t>(arg.AsPointer());
      return PutPrintf(sink, "%016llX", static_cast<unsigned long long>(v));
    }
  }
}

}  // namespace

size_t FormatV(char16_t* out, size_t capacity, const char16_t* pattern,
               std::span<const FormatArg> args) {
  if (capacity == 0) return 0;
  Sink sink(out, capacity - 1);
  size_t next = 0;
  auto takeInt = [&](int* into) {
    if (next < args.size()) *into = static_cast<int>(args[next++].AsSigned());
  };
  const char16_t* p = pattern ? pattern : u"";
  while (*p) {
    if (*p != u'%') {
      sink.Put(*p++);
      continue;
    }
    const char16_t* start = p++;
    if (*p == u'%') {
      sink.Put(u'%');
      ++p;
      continue;
    }
    Spec spec;
    while (IsFlag(*p)) spec.flags += static_cast<char>(*p++);
    if (*p == u'*') {
      ++p;
      takeInt(&spec.width);
      if (spec.width < 0) {
        spec.flags += '-';
        spec.width = -spec.width;
      }
    } else {
      while (*p >= u'0' && *p <= u'9') {
        spec.width = std::min((spec.width < 0 ? 0 : spec.width * 10) + (*p++ - u'0'), 100000);
      }
    }
    if (*p == u'.') {
      ++p;
      spec.precision = 0;
      if (*p == u'*') {
        ++p;
        takeInt(&spec.precision);
      } else {
        while (*p >= u'0' && *p <= u'9') {
          spec.precision = std::min(spec.precision * 10 + (*p++ - u'0'), 100000);
        }
      }
    }
    // Widths beyond the output area are meaningless; keep snprintf's work bounded.
    if (spec.width > 4096) spec.width = 4096;
    if (spec.precision > 4096) spec.precision = 4096;
    if (*p == u'h') {
      spec.length = 'h';
      while (*p == u'h') ++p;
    } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
      p += 3;
    } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
      p += 3;
    } else {
      while (*p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'w') {
        ++p;
      }
    }
    const char16_t c = *p;
    const bool known = c != 0 && c < 0x80 &&
                       std::string_view("diuxXofFeEgGaAcsSpn").find(static_cast<char>(c)) !=
                           std::string_view::npos;
    if (!known) {
      // Not a directive: print it as written.
      while (start < p) sink.Put(*start++);
      continue;
    }
    ++p;
    spec.conversion = static_cast<char>(c);
    if (spec.conversion == 'n') continue;  // never writes through an argument
    if (next < args.size()) PutArgument(sink, spec, args[next++]);
  }
  out[sink.used()] = 0;
  return sink.used();
}

std::u16string FormatStringV(size_t limit, const char16_t* pattern,
                             std::span<const FormatArg> args) {
  // The extra unit holds the NUL, so a limit of 0 still gives FormatV a valid buffer and yields an
  // empty string.
  std::vector<char16_t> area(limit + 1);
  const size_t n = FormatV(area.data(), area.size(), pattern, args);
  return std::u16string(area.data(), n);
}

}  // namespace core

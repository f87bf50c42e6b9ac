/*
 * Converts in a single iconv call into a scratch buffer; `out` is filled only after complete
 * success.
 */
#include "settings/Cp950.h"

#include <iconv.h>

#include <memory>
#include <type_traits>

namespace settings {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using UniqueIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

bool Utf8ToCp950(std::string_view utf8, std::string* out) {
  out->clear();
  const iconv_t cd = iconv_open("CP950", "UTF-8");
  // iconv_open reports failure as -1, not null, so this test must precede ownership.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const UniqueIconv converter(cd);
  // Code page 950 never takes more bytes than UTF-8 for the same text.
  std::string buffer(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* next = buffer.data();
  size_t outLeft = buffer.size();
  if (iconv(cd, &in, &inLeft, &next, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  // Trims unused space: one three-byte character that becomes two bytes leaves outLeft at 1.
  buffer.resize(buffer.size() - outLeft);
  *out = std::move(buffer);
  return true;
}

}  // namespace settings

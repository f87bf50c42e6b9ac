// Arbitrary UTF-16 text through the string helpers that read outside data: Split,
// PathNormalize, CutExtension, Tokenize and PathSplit. The first byte chooses the separator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/FileMgr.h"
#include "core/Tinystr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char16_t separators[] = {u':', u'=', u',', u'\\', u'"', u' '};
  const char16_t separator = separators[data[0] % 6];
  const uint32_t count = 1 + data[0] / 6 % 8;
  std::vector<char16_t> text((size - 1) / 2 + 1, 0);
  std::memcpy(text.data(), data + 1, (size - 1) / 2 * 2);

  core::Tinystr s;
  s.Split(text.data(), separator, count);
  for (uint32_t i = 0; i < count; ++i) (void)s.Part(i);

  core::Tinystr path(text.data());
  path.PathNormalize();
  if (path.Length() > core::Tinystr::kMaxPathKey) __builtin_trap();
  path.CutExtension();

  core::FileMgr mgr;
  const char16_t tokenSeparators[] = {separator, u'\r', u'\n', 0};
  mgr.Tokenize(text.data(), tokenSeparators);
  core::Tinystr folder, drive, name;
  core::FileMgr::PathSplit(text.data(), &folder, &drive, &name);
  if (folder.Length() > 255) __builtin_trap();
  return 0;
}

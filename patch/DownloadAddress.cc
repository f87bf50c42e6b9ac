#include "patch/DownloadAddress.h"

#include <algorithm>

#include "core/TextCodec.h"
#include "core/WideFormat.h"

namespace patch {

namespace {

const char16_t* SchemeText(Scheme scheme) {
  switch (scheme) {
    case Scheme::kFtp:
      return u"ftp:";
    case Scheme::kHttps:
      return u"https:";
    default:
      return u"http:";
  }
}

}  // namespace

std::u16string BuildAddress(Scheme scheme, std::u16string_view server,
                            std::u16string_view remoteFolder, std::u16string_view versionDir,
                            std::u16string_view remotePath) {
  if (!remotePath.empty() && remotePath.front() == u'.') remotePath.remove_prefix(1);
  std::u16string address(SchemeText(scheme));
  address.append(u"//").append(server).append(u"/").append(remoteFolder).append(u"/");
  if (!versionDir.empty()) address.append(versionDir).append(u"/");
  address.append(remotePath);
  std::replace(address.begin(), address.end(), u'\\', u'/');
  return address;
}

std::u16string AppendTimeQuery(std::u16string_view address, const platform::CalendarTime& now) {
  // "%2d" of a four-digit year prints all four digits.
  return std::u16string(address) + core::FormatString(u"?%2d%02d%02d%02d%02d", now.year, now.month,
                                                      now.day, now.hour, now.minute);
}

bool ToRequestAddress(std::u16string_view address, std::string* request) {
  *request = core::ToNarrow(address);
  // Checked after the conversion, because the limit counts bytes and not UTF-16 units.
  if (request->size() > kMaxAddressBytes) {
    request->clear();
    return false;
  }
  for (char& c : *request) {
    if (c == '#' || c == ' ') c = '_';
  }
  return true;
}

}  // namespace patch

// The address a file is requested from, built from the server record, the version directory
// and the file's remote path.
//
//   scheme  "ftp:", "http:" or "https:"
//   address scheme "//" server "/" remote folder "/" version directory "/" remote path
//           (without the version directory part while none is known)
//
// Parts are joined as they are: no separator is added or removed, so the version directory
// "/CompressionGameData" gives a double "/" after the remote folder, which both servers accept.
// The server may carry a port and a path ("127.0.0.1:8021/moonridge"). A remote path that
// begins with "." loses that one character, and every "\" becomes "/". HTTP requests carry the
// local time as a query ("?" and twelve digits: year, month, day, hour, minute) so that no
// cache between the launcher and the server answers with an old copy. The request itself is
// 8-bit text (the system code page) in which every "#" and blank is "_"; it may hold at most
// kMaxAddressBytes bytes.
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace patch {

inline constexpr size_t kMaxAddressBytes = 1023;

enum class Scheme { kFtp, kHttp, kHttps };

std::u16string BuildAddress(Scheme scheme, std::u16string_view server,
                            std::u16string_view remoteFolder, std::u16string_view versionDir,
                            std::u16string_view remotePath);

// `address` followed by the time query of the local time `now`.
std::u16string AppendTimeQuery(std::u16string_view address, const platform::CalendarTime& now);

// The request text of `address`; false (and `request` empty) when it is longer than
// kMaxAddressBytes bytes.
bool ToRequestAddress(std::u16string_view address, std::string* request);

}  // namespace patch

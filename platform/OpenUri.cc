/*
 * Checks that an address is a web address and only then lets GIO start the default handler; a
 * refusal is told apart from a failed start.
 */
#include "platform/OpenUri.h"

#include <gio/gio.h>
#include <strings.h>

#include <algorithm>
#include <string>

namespace platform {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool IsWebAddress(std::string_view uri) {
  const bool hasControl = std::any_of(uri.begin(), uri.end(), [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  return !hasControl && (StartsWithNoCase(uri, "http:") || StartsWithNoCase(uri, "https:"));
}

OpenUriResult OpenUri(std::string_view uri) {
  if (!IsWebAddress(uri)) return OpenUriResult::kRefused;
  // GIO needs a terminated string, which a string_view does not promise.
  const std::string text(uri);
  g_autoptr(GError) error = nullptr;
  return g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error) ? OpenUriResult::kOpened
                                                                          : OpenUriResult::kFailed;
}

}  // namespace platform

// Opening a web address in the desktop's default browser.
//
// OpenUri() hands `uri` to the handler the desktop registers for its scheme (GIO's default
// application lookup: mimeapps.list and desktop entries), which starts the browser and does
// not wait for it. Only web addresses are handed on: an address whose scheme is not "http"
// or "https" (any letter case) is refused before anything is looked up, so an address from
// outside can never start the handler of another scheme (files, other programs' protocols).
// Addresses are UTF-8. Blocks while the handler is looked up and started; call from one
// thread at a time (the user-interface thread).
#pragma once

#include <string_view>

namespace platform {

enum class OpenUriResult {
  kOpened,   // the handler was started
  kRefused,  // not a web address: nothing looked up or started
  kFailed,   // no handler, or it could not be started
};

// True when `uri` has the scheme "http" or "https" (any letter case) and no control
// characters.
bool IsWebAddress(std::string_view uri);

OpenUriResult OpenUri(std::string_view uri);

}  // namespace platform

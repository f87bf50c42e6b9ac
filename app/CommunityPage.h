// Opening the game's community page in the desktop's browser.
//
// OpenCommunityPage(url) first rebuilds the login server list and writes "connect.ini" again
// (ConnectServers.h: a server is drawn anew), then hands `url` (UTF-8) to
// platform::OpenUri. Only "http" and "https" addresses are opened (an address of another
// scheme is refused, see OpenUri.h). When the page cannot be opened nothing is shown or
// reported; the result says whether it was. Call from the user-interface thread.
#pragma once

#include <string_view>

namespace app {

bool OpenCommunityPage(std::string_view url);

}  // namespace app

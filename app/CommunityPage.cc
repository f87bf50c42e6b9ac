/*
 * Refreshing the server file is a side step whose result is ignored; only the answer of OpenUri
 * decides the return value.
 */
#include "app/CommunityPage.h"

#include "app/ConnectServers.h"
#include "platform/OpenUri.h"

namespace app {

bool OpenCommunityPage(std::string_view url) {
  ConnectServers servers;
  servers.LoadServerList();
  servers.WriteConnectIni();
  return platform::OpenUri(url) == platform::OpenUriResult::kOpened;
}

}  // namespace app

// Arbitrary bytes as "connects.ini" and as "Banner.ini": any text gives a server list whose
// entry 0 is the built-in one and whose addresses fit a line piece, and addresses no longer
// than a word may be.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/BannerIni.h"
#include "app/ConnectServers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  app::ConnectServers servers;
  servers.ParseServerList(text);
  if (servers.Count() < 1 || servers[0].id != 0) __builtin_trap();
  for (int32_t i = 1; i < servers.Count(); ++i) {
    if (servers[i].id < i || servers[i].address.empty() ||
        servers[i].address.size() >= app::ConnectServers::kLinePiece) {
      __builtin_trap();
    }
  }
  const int32_t drawn =
      app::ConnectServers::DrawIndex(servers.Count(), static_cast<uint32_t>(size));
  if (drawn < 0 || drawn >= servers.Count() || (servers.Count() > 1 && drawn == 0)) {
    __builtin_trap();
  }

  app::PageAddresses addresses = app::DefaultPageAddresses();
  app::ParseBannerIni(text, &addresses);
  if (addresses.noticeUrl.size() > app::kMaxBannerWordBytes) __builtin_trap();
  return 0;
}

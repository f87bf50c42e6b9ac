/*
 * Reads the kernel's interface list into plain AdapterInfo records and picks one by rule, keeping
 * the system calls apart from the choice. FirstAdapterMac runs ListAdapters, then ChooseAdapter,
 * and copies the chosen address. Failure to read the list shows up as an empty list, and so as no
 * address.
 */
#include "platform/NetworkAdapter.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

bool Qualifies(const AdapterInfo& adapter) {
  return !adapter.loopback && adapter.address.size() == 6 &&
         std::any_of(adapter.address.begin(), adapter.address.end(),
                     [](uint8_t b) { return b != 0; });
}

}  // namespace

std::optional<size_t> ChooseAdapter(std::span<const AdapterInfo> adapters) {
  std::optional<size_t> fallback;
  for (size_t i = 0; i < adapters.size(); ++i) {
    if (!Qualifies(adapters[i])) continue;
    if (adapters[i].hasDevice) return i;
    // Remembers only the first adapter without a device; the loop goes on because a later one with
    // a device still wins.
    if (!fallback) fallback = i;
  }
  return fallback;
}

std::vector<AdapterInfo> ListAdapters() {
  std::vector<AdapterInfo> adapters;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  const std::unique_ptr<struct ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface can appear once per address family and may have no address at all; the
    // AF_PACKET entry carries the hardware address.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name) continue;
    const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
    AdapterInfo adapter;
    adapter.name = entry->ifa_name;
    // sll_halen can exceed the 8 bytes of sll_addr: a length of 20 is cut to 8, which Qualifies
    // then rejects.
    const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
    adapter.address.assign(link->sll_addr, link->sll_addr + length);
    adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    const std::string device = "/sys/class/net/" + adapter.name + "/device";
    adapter.hasDevice = access(device.c_str(), F_OK) == 0;
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

std::optional<MacAddress> FirstAdapterMac() {
  const std::vector<AdapterInfo> adapters = ListAdapters();
  const std::optional<size_t> chosen = ChooseAdapter(adapters);
  if (!chosen) return std::nullopt;
  MacAddress mac;
  // Qualifies has made sure that the chosen address has exactly 6 bytes.
  std::copy_n(adapters[*chosen].address.begin(), mac.size(), mac.begin());
  return mac;
}

}  // namespace platform

/*
 * Checks the choice of the network adapter, first on made-up lists and then on the adapters of the
 * running system. The system's adapters are not known beforehand, so that test compares the
 * functions with each other and with /sys/class/net.
 */
#include "platform/NetworkAdapter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(NetworkAdapter, ChoosesTheFirstRealAdapterWithAnAddress) {
  const std::vector<uint8_t> mac = {0x02, 0xfc, 0, 0, 0, 1};
  const std::vector<uint8_t> random = {0xae, 0x3e, 0x7e, 0x1b, 0xb7, 0xe6};
  const AdapterInfo loopback{"lo", {0, 0, 0, 0, 0, 0}, true, false};
  const AdapterInfo virtualFirst{"ifb0", random, false, false};
  const AdapterInfo real{"eth0", mac, false, true};
  const AdapterInfo zero{"eth1", {0, 0, 0, 0, 0, 0}, false, true};
  const AdapterInfo longAddress{"ib0", std::vector<uint8_t>(20, 7), false, true};
  const AdapterInfo loopbackWithAddress{"lo2", mac, true, true};
  // A real device wins over a virtual one listed earlier, and a virtual one is taken only if no
  // real one qualifies.
  const struct {
    const char* name;
    std::vector<AdapterInfo> adapters;
    // An index into adapters, counted from 0 with the skipped ones included; empty if none
    // qualifies.
    std::optional<size_t> chosen;
  } cases[] = {
      {"real device after a virtual one", {loopback, virtualFirst, real}, 2},
      {"only virtual ones: the first", {loopback, virtualFirst, {"ifb1", mac, false, false}}, 1},
      {"all-zero, long and loopback addresses skipped",
       {zero, longAddress, loopbackWithAddress, real},
       3},
      {"none qualifies", {loopback, zero}, std::nullopt},
      {"empty list", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseAdapter(c.adapters), c.chosen) << c.name;
}

TEST(NetworkAdapter, ListsTheKernelsAdapters) {
  const std::vector<AdapterInfo> adapters = ListAdapters();
  ASSERT_FALSE(adapters.empty()) << "every system has at least the loopback device";
  for (const AdapterInfo& adapter : adapters) {
    EXPECT_EQ(access(("/sys/class/net/" + adapter.name).c_str(), F_OK), 0) << adapter.name;
  }
  const std::optional<size_t> chosen = ChooseAdapter(adapters);
  const std::optional<MacAddress> mac = FirstAdapterMac();
  // Having no usable adapter is a valid result, as in a container with just loopback, but both
  // functions must then agree on it.
  ASSERT_EQ(mac.has_value(), chosen.has_value());
  if (mac) {
    EXPECT_TRUE(std::equal(mac->begin(), mac->end(), adapters[*chosen].address.begin()));
  }
}

}  // namespace
}  // namespace platform

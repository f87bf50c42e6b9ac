// The hardware (MAC) address the launch report sends: that of the first network adapter
// with one.
//
// Linux lists virtual devices (bridges, ifb, veth, tun) next to real ones, often first and
// with random addresses, so the choice is: among the adapters getifaddrs() reports with an
// AF_PACKET address, skip loopback and addresses that are not 6 bytes long or all zero;
// take the first that has a device behind it ("/sys/class/net/<name>/device" exists), else
// the first left. ChooseAdapter() is that rule over a given list, for tests.
//
// Thread-safe; no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

using MacAddress = std::array<uint8_t, 6>;

struct AdapterInfo {
  std::string name;
  std::vector<uint8_t> address;  // as the kernel gives it, any length
  bool loopback = false;
  bool hasDevice = false;  // backed by hardware (or a hypervisor's device)
};

// Index into `adapters` of the chosen one, or nullopt when none qualifies.
std::optional<size_t> ChooseAdapter(std::span<const AdapterInfo> adapters);

// The adapters in the order the kernel lists them; empty when the list cannot be read.
std::vector<AdapterInfo> ListAdapters();

// The chosen adapter's address; nullopt when there is none or the list cannot be read.
std::optional<MacAddress> FirstAdapterMac();

}  // namespace platform

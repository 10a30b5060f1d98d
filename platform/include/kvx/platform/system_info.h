// Facts about the machine the device instance runs on, for the
// configuration items of the reader-command server. Each answer is
// read when asked; nothing is cached.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

// "Linux 6.1.0-18-amd64": the kernel's name and release.
KVX_EXPORT std::string operatingSystemVersion();
KVX_EXPORT std::string hostName();
// The machine's product name as its firmware gives it; empty when unknown.
KVX_EXPORT std::string machineModel();
// A stable identifier of the machine (its machine id); empty when unknown.
KVX_EXPORT std::string machineId();

struct NetworkAddress {
  std::string interfaceName;
  std::string ipv4;  // dotted quad
  std::string mac;   // "aa:bb:cc:dd:ee:ff", empty when the interface has none
};
// The first interface that is up, not loopback and has an IPv4 address
// (by interface name order); nothing when there is none.
KVX_EXPORT std::optional<NetworkAddress> primaryNetworkAddress();

struct SpaceInBytes {
  uint64_t free;   // available to the runtime
  uint64_t total;
};
KVX_EXPORT std::optional<SpaceInBytes> fileSystemSpace(const std::filesystem::path& path);
// Memory the system could give (available) and has (total).
KVX_EXPORT std::optional<SpaceInBytes> memorySpace();

}  // namespace kvx::platform

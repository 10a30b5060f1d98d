/*
 * Reads facts about the machine from system calls, /proc, /sys and /etc: names, model, id, an IPv4
 * address, and disk and memory space. The functions keep no state and ask the system afresh on
 * each call. Failure comes back as an empty string or nullopt, and the text files are read through
 * firstLine.
 */
#include "kvx/platform/system_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace kvx::platform {

namespace {

// A missing or empty file gives an empty string. Trailing spaces and carriage returns are cut, so
// a line of nothing but spaces also counts as empty.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

std::string operatingSystemVersion() {
  struct utsname name {};
  if (::uname(&name) != 0) return {};
  return std::string(name.sysname) + " " + name.release;
}

std::string hostName() {
  // The zeroed last byte is kept out of the call, so the name ends in a NUL even when it fills the
  // rest.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string machineModel() { return firstLine("/sys/devices/virtual/dmi/id/product_name"); }

std::string machineId() {
  std::string id = firstLine("/etc/machine-id");
  if (id.empty()) id = firstLine("/var/lib/dbus/machine-id");
  return id;
}

std::optional<NetworkAddress> primaryNetworkAddress() {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::map<std::string, std::string> byName;  // sorted by interface name
  for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    // emplace keeps the first address met for an interface and ignores later ones under the same
    // name.
    byName.emplace(entry->ifa_name, text);
  }
  ::freeifaddrs(list);
  if (byName.empty()) return std::nullopt;
  NetworkAddress found;
  // The choice goes by name, not by route: with eth0 and wlan0 both up, eth0 is reported.
  found.interfaceName = byName.begin()->first;
  found.ipv4 = byName.begin()->second;
  // The name comes from the kernel's own list, so it is a plain file name.
  found.mac = firstLine(("/sys/class/net/" + found.interfaceName + "/address").c_str());
  if (found.mac == "00:00:00:00:00:00") found.mac.clear();
  return found;
}

std::optional<SpaceInBytes> fileSystemSpace(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, without the reserved ones. Both counts
  // are in units of f_frsize, and the cast makes the product 64 bits wide.
  return SpaceInBytes{static_cast<uint64_t>(info.f_bavail) * info.f_frsize,
                      static_cast<uint64_t>(info.f_blocks) * info.f_frsize};
}

std::optional<SpaceInBytes> memorySpace() {
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  std::optional<uint64_t> total, available;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kib = 0;
    if (!(fields >> key >> kib)) continue;
    // The file counts in units of 1024 bytes: "MemTotal: 2048 kB" gives 2097152.
    if (key == "MemTotal:") total = kib * 1024;
    if (key == "MemAvailable:") available = kib * 1024;
  }
  if (!total || !available) return std::nullopt;
  return SpaceInBytes{*available, *total};
}

}  // namespace kvx::platform

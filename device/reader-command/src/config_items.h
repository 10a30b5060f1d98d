// The configuration items the reader-command server answers, by name (any
// case). Values are text; numbers are decimal.
//
//   SerialNumber    HKLM\Software\Velmora\Device "SerialNumber", else the
//                   first 12 characters of the machine id, upper case
//   Model           Device "Model", else the machine's product name
//   Name            Device "Name", else the host name
//   OSVersion       the kernel's name and release
//   RuntimeVersion  the version of this runtime
//   HostName        the machine's host name
//   IPAddress       IPv4 address of the first interface that is up
//   MACAddress      that interface's hardware address
//   FreeStorage     bytes free in the device file system
//   TotalStorage    bytes the device file system holds
//   FreeMemory      bytes of memory available
//   TotalMemory     bytes of memory
//   ACPower         online, offline or unknown
//   Battery         main battery charge in percent, "none" or "unknown"
//   BackupBattery   backup battery charge in percent, "none" or "unknown"
//   ReaderDevices   the reader devices, separated by ','
//   DefaultReader   the device "default" stands for
//   CodePage        the device's ANSI code page
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::readercommand {

inline constexpr char16_t kDeviceKey[] = u"Software\\Velmora\\Device";

struct ConfigAnswer {
  uint32_t error = 0;  // 0, codes::kUnknownItem or codes::kItemUnavailable
  std::string value;   // UTF-8
};

[[nodiscard]] ConfigAnswer answerItem(std::string_view name);

// Every item's name, in the order above.
[[nodiscard]] std::vector<const char*> configItemNames();

}  // namespace kvx::readercommand

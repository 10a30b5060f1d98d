// The row of a reader device in the wedge table: the 1-based position of
// its subkey among the subkeys of HKLM\Software\Velmora\ADCDevices, in the
// order the registry enumerates them.
#pragma once

#include <cstdint>

namespace kvx::devapi {

inline constexpr char16_t kReaderDevicesPath[] = u"Software\\Velmora\\ADCDevices";

// kSuccess with *index set; kDeviceNameTooLong for a name of 64 characters
// or more (or null); kNoSuchReaderDevice when no subkey has that name; the
// registry class's code (0xC12E000E open, 0xC12E000C / 0xC12E000D the
// unnamed value, 0xC12E000F enumeration) when the registry fails.
[[nodiscard]] uint32_t lookUpDeviceIndex(const char16_t* device, int32_t* index);

}  // namespace kvx::devapi

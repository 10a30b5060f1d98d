// The reader devices of the device instance: the subkeys of
// HKLM\Software\Velmora\ADCDevices. The key's unnamed value names the device
// that "default" stands for (a subkey really named "default" wins).
//
// A device open in an engine owns a mailbox named after it (the inbox):
// every label source of other processes and every status question reach
// the engine through it. The name is "KVXREADER." and 16 hexadecimal digits
// of a hash of the device's folded name, so that device names of any length
// and script give valid, distinct mailbox names, and every spelling of a
// name (case) gives the same one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::reader {

inline constexpr char16_t kDevicesKey[] = u"Software\\Velmora\\ADCDevices";
inline constexpr char16_t kDefaultDeviceName[] = u"default";

// The device's name as its registry key spells it, or nothing when the
// instance has no such reader device (registry failures count as "none").
std::optional<std::u16string> resolveDevice(std::u16string_view name);

// Every device, in registry order.
std::vector<std::u16string> listDevices();

// HKLM-relative path of a device's key.
std::u16string deviceKeyPath(std::u16string_view device);

// The inbox mailbox name of a resolved device.
std::string inboxName(std::u16string_view device);

}  // namespace kvx::reader

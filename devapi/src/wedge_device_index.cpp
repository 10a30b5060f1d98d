/*
 * Turns a reader device's name into its 1-based row by walking the subkeys of the devices key
 * until one matches. A name meaning "default" is first replaced by the text of the key's unnamed
 * value and then goes through the same search. Nothing is cached, so an index reflects the
 * registry at the time of the call and may shift when subkeys are added or removed.
 */
#include "wedge_device_index.h"

#include <algorithm>
#include <string>

#include "kvx/devapi/status.h"
#include "kvx/devapi/wedge.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry_key.h"

namespace kvx::devapi {

namespace {

// The registry class's codes for the same failures, so that a caller sees
// one set of registry codes whichever component read the registry.
constexpr uint32_t kRegistryOpenFailed = 0xC12E000E;
constexpr uint32_t kRegistryQueryFailed = 0xC12E000C;
constexpr uint32_t kRegistryWrongType = 0xC12E000D;
constexpr uint32_t kRegistryEnumFailed = 0xC12E000F;

constexpr uint32_t kDefaultNameCharacters = 64;
constexpr uint32_t kComparedCharacters = 128;

// Just these three spellings count; "DEFault" is searched for as an ordinary name.
bool isDefaultName(std::u16string_view name) {
  return name == u"default" || name == u"DEFAULT" || name == u"Default";
}

// The device that "default" stands for: the key's unnamed REG_SZ value.
uint32_t defaultDevice(const platform::RegistryKey& devices, std::u16string* name) {
  char16_t text[kDefaultNameCharacters + 1] = {};
  // One element is held back from the 65, so at most 64 characters (128 bytes) are read and the
  // zero-filled last one remains.
  uint32_t type = 0, size = sizeof text - sizeof(char16_t);
  if (platform::regQueryValue(devices.get(), u"", &type, text, &size) != 0) return kRegistryQueryFailed;
  if (type != platform::REG_SZ) return kRegistryWrongType;
  *name = std::u16string(text, size / sizeof(char16_t));
  // The data may include its terminator: "COM1" in 10 bytes gives 5 characters, cut to 4 here.
  // With the zero left in, the name would not equal its subkey.
  if (const size_t end = name->find(u'\0'); end != std::u16string::npos) name->resize(end);
  return status::devapi::kSuccess;
}

}  // namespace

// *index is written only on success. The length limit applies to the name passed in, not to the
// one that "default" is replaced by.
uint32_t lookUpDeviceIndex(const char16_t* device, int32_t* index) {
  if (!device) return status::devapi::kDeviceNameTooLong;
  std::u16string name(device);
  if (name.size() > kMaxDeviceNameCharacters) return status::devapi::kDeviceNameTooLong;
  platform::RegistryKey devices;
  if (platform::RegistryKey::open(platform::HKEY_LOCAL_MACHINE, kReaderDevicesPath, &devices) != 0)
    return kRegistryOpenFailed;
  if (isDefaultName(name)) {
    if (const uint32_t result = defaultDevice(devices, &name); result != status::devapi::kSuccess) return result;
  }
  name.resize(std::min<size_t>(name.size(), kComparedCharacters));
  for (uint32_t position = 0;; ++position) {
    char16_t subkey[256];
    uint32_t length = 256;
    const uint32_t error = platform::regEnumKey(devices.get(), position, subkey, &length);
    if (error == platform::error::kNoMoreItems) return status::devapi::kNoSuchReaderDevice;
    if (error != 0) return kRegistryEnumFailed;
    // The comparison is exact, so a difference in case alone is no match. Positions count from 0:
    // a match on the third subkey, at position 2, gives index 3.
    if (std::u16string_view(subkey, std::min<uint32_t>(length, kComparedCharacters)) == name) {
      *index = static_cast<int32_t>(position + 1);
      return status::devapi::kSuccess;
    }
  }
}

}  // namespace kvx::devapi

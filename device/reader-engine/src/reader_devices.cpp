/*
 * Finds reader devices in the registry and derives each device's key path and mailbox name.
 * Lookups enumerate the subkeys of kDevicesKey and compare folded names, so the caller's spelling
 * does not matter and the registry's own is returned. Registry failures show up as "no device" or
 * a shorter list, never as an error code.
 */
#include "kvx/reader/reader_devices.h"

#include <cstdio>
#include <iterator>

#include "kvx/platform/registry.h"
#include "kvx/platform/registry_key.h"

namespace kvx::reader {

namespace p = kvx::platform;
using p::RegistryKey;

namespace {

std::optional<std::u16string> subkeyNamed(const RegistryKey& devices, std::u16string_view name) {
  const std::u16string wanted = p::foldRegistryName(name);
  // `length` goes in as the buffer's capacity in UTF-16 units and comes back as the name's length.
  // Any nonzero status ends the search, the end of the list as well as a failure.
  for (uint32_t index = 0;; ++index) {
    char16_t found[p::kMaxKeyNameLength + 1];
    uint32_t length = static_cast<uint32_t>(std::size(found));
    if (p::regEnumKey(devices.get(), index, found, &length) != 0) return std::nullopt;
    std::u16string candidate(found, length);
    if (p::foldRegistryName(candidate) == wanted) return candidate;
  }
}

std::optional<std::u16string> defaultDevice(const RegistryKey& devices) {
  char16_t text[p::kMaxKeyNameLength + 1] = {};
  uint32_t size = sizeof text - sizeof(char16_t);
  uint32_t type = 0;
  if (p::regQueryValue(devices.get(), nullptr, &type, text, &size) != 0 || type != p::REG_SZ) return std::nullopt;
  // The size is in bytes and may include the terminator: "S1" stored with it takes 6 bytes, hence
  // 3 units, and is cut back to 2. The name must still match an existing subkey, so a stale
  // default resolves to nothing.
  std::u16string name(text, size / sizeof(char16_t));
  while (!name.empty() && name.back() == u'\0') name.pop_back();
  if (name.empty()) return std::nullopt;
  return subkeyNamed(devices, name);
}

}  // namespace

std::optional<std::u16string> resolveDevice(std::u16string_view name) {
  if (name.empty()) return std::nullopt;
  RegistryKey devices;
  if (RegistryKey::open(p::HKEY_LOCAL_MACHINE, kDevicesKey, &devices) != 0) return std::nullopt;
  if (auto exact = subkeyNamed(devices, name)) return exact;
  if (p::foldRegistryName(name) == p::foldRegistryName(kDefaultDeviceName)) return defaultDevice(devices);
  return std::nullopt;
}

std::vector<std::u16string> listDevices() {
  std::vector<std::u16string> names;
  RegistryKey devices;
  if (RegistryKey::open(p::HKEY_LOCAL_MACHINE, kDevicesKey, &devices) != 0) return names;
  for (uint32_t index = 0;; ++index) {
    char16_t found[p::kMaxKeyNameLength + 1];
    uint32_t length = static_cast<uint32_t>(std::size(found));
    if (p::regEnumKey(devices.get(), index, found, &length) != 0) break;
    names.emplace_back(found, length);
  }
  return names;
}

// Builds the path without checking that the device exists; pass a name from resolveDevice() or
// listDevices().
std::u16string deviceKeyPath(std::u16string_view device) {
  return std::u16string(kDevicesKey) + u"\\" + std::u16string(device);
}

std::string inboxName(std::u16string_view device) {
  // FNV-1a over the folded name's UTF-16 units.
  uint64_t hash = 0xCBF29CE484222325ull;
  // Each unit is hashed low byte first, so 0x0041 feeds 0x41 and then 0x00. Sender and engine
  // compute the name separately, so a change of folding, byte order or constants on one side would
  // keep them from meeting.
  for (char16_t unit : p::foldRegistryName(device)) {
    hash ^= static_cast<uint8_t>(unit & 0xFF);
    hash *= 0x100000001B3ull;
    hash ^= static_cast<uint8_t>(unit >> 8);
    hash *= 0x100000001B3ull;
  }
  // The prefix of 10 characters, 16 digits and the terminator need 27 bytes.
  char name[40];
  std::snprintf(name, sizeof name, "KVXREADER.%016llX", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace kvx::reader

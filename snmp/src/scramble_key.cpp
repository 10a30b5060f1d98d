#include "scramble_key.h"

#include <vector>

#include "kvx/platform/registry.h"

namespace kvx::snmp {

namespace {

// The setting's bytes; empty when it is missing, not binary or cannot be
// read. Read quietly: a device without the setting is normal.
std::vector<uint8_t> readSetting() {
  using namespace kvx::platform;
  std::vector<uint8_t> bytes;
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kScrambleKeyPath, &key) != 0) return bytes;
  uint32_t type = 0;
  uint32_t size = 0;
  if (regQueryValue(key, kScrambleKeyValue, &type, nullptr, &size) == 0 && type == REG_BINARY && size > 0) {
    bytes.resize(size);
    if (regQueryValue(key, kScrambleKeyValue, &type, bytes.data(), &size) != 0 || type != REG_BINARY) bytes.clear();
    bytes.resize(std::min<size_t>(bytes.size(), size));
  }
  regCloseKey(key);
  return bytes;
}

}  // namespace

std::array<uint8_t, 5> defaultScrambleKey() {
  std::vector<uint8_t> setting = readSetting();
  if (setting.empty()) return kShippedScrambleKey;
  std::array<uint8_t, 5> key{};
  size_t length = setting.size();
  for (size_t i = 0; i < key.size(); ++i) key[i] = i < length ? setting[i] : key[i - length];
  return key;
}

}  // namespace kvx::snmp

/*
 * Reads the device's settings from the registry into one DeviceSettings value. It starts from the
 * struct's defaults and replaces a community only when readStrings finds a non-empty string, so a
 * missing key or a value of the wrong type leaves the default in place. The sub-agents come from
 * the subkeys of one list key, in the order they are enumerated. No registry error reaches the
 * caller.
 */
#include "device_settings.h"

#include <vector>

#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "kvx/snmp/target.h"

namespace kvx::device {

namespace {

using platform::RegistryKey;

// The strings of a REG_SZ (one) or REG_MULTI_SZ (each) value; nothing when
// the value is missing or of another type.
std::vector<std::string> readStrings(platform::HKEY key, const char16_t* name) {
  // The first query gets only the type and the size in bytes; the second fills a buffer of size /
  // 2 UTF-16 units plus one spare.
  uint32_t type = 0, size = 0;
  if (platform::regQueryValue(key, name, &type, nullptr, &size) != 0) return {};
  if (type != platform::REG_SZ && type != platform::REG_MULTI_SZ) return {};
  std::u16string data(size / 2 + 1, u'\0');
  if (platform::regQueryValue(key, name, &type, data.data(), &size) != 0) return {};
  data.resize(size / 2);
  std::vector<std::string> strings;
  size_t start = 0;
  // Empty strings are skipped, so terminators yield nothing: the units a, 0, b, 0, 0 of a
  // REG_MULTI_SZ give "a" and "b".
  while (start < data.size()) {
    size_t end = data.find(u'\0', start);
    if (end == std::u16string::npos) end = data.size();
    if (end > start) strings.push_back(platform::utf16ToUtf8(std::u16string_view(data).substr(start, end - start)));
    if (type == platform::REG_SZ) break;
    start = end + 1;
  }
  return strings;
}

std::vector<SubAgentSetting> readSubAgents() {
  RegistryKey list;
  if (RegistryKey::open(platform::HKEY_LOCAL_MACHINE, kSubAgentsPath, &list) != 0) return {};
  std::vector<SubAgentSetting> subAgents;
  for (uint32_t index = 0;; ++index) {
    char16_t name[256];
    uint32_t length = 256;
    if (platform::regEnumKey(list.get(), index, name, &length) != 0) break;
    RegistryKey entry;
    // A subkey that cannot be opened is passed over without ending the enumeration.
    if (RegistryKey::open(list.get(), std::u16string(name, length), &entry) != 0) continue;
    const std::vector<std::string> commandLine = readStrings(entry.get(), kCommandLineValue);
    // A sub-agent without a usable command line stays in the list with an empty one, so the caller
    // still learns its name.
    subAgents.push_back({platform::utf16ToUtf8(std::u16string_view(name, length)),
                         commandLine.empty() ? std::string() : commandLine.front()});
  }
  return subAgents;
}

}  // namespace

DeviceSettings readDeviceSettings() {
  DeviceSettings settings;
  // The library's own reading of the setting, so both always agree.
  settings.agentPort = kvx_SnmpTarget(kvx_String(u"127.0.0.1")).getPort();
  RegistryKey snmp;
  if (RegistryKey::open(platform::HKEY_LOCAL_MACHINE, kSnmpSettingsPath, &snmp) == 0) {
    if (std::vector<std::string> read = readStrings(snmp.get(), kReadCommunityValue); !read.empty())
      settings.readCommunity = read.front();
    if (std::vector<std::string> write = readStrings(snmp.get(), kWriteCommunityValue); !write.empty())
      settings.writeCommunities = write;
  }
  settings.subAgents = readSubAgents();
  return settings;
}

}  // namespace kvx::device
